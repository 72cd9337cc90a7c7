// Small helpers the lake's file writers and engine users share.
#pragma once

// Whether the engine has started, so that its objects may be made.
bool EngineStarted();

// Makes every missing folder on the file's path, one level at a time.
void MakeFolders(const char* fileName);
