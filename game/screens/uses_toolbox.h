// What the screens, their widgets and online play use of the Toolbox core and the platform, one
// line an entry, with where it lives. The screens include this header rather than each of these.
//
// Files, volumes and folders
//   TBFile (Open, Read, Write, Printf, Eof, Close, ReadString, WriteString, BeginChunk, EndChunk,
//     FindChunk), TBLocateFile, TBFileExists                                      toolbox/tbfile.h
//   TBClipboard: a TBFile on a clipboard format                              toolbox/tbclipboard.h
//   TBMountVolume, TBUnmountVolumes (screens: group 0; "Common.tbv": 1)         toolbox/tbvolume.h
//   TBDeleteFile, TBFindFile (first and next entry of a pattern), TBGetCurrentDirectory,
//     TBSetCurrentDirectory, TBFileDirectory, TBFileName, TBFileExtension,
//     TBMakeRelativePath                                                          toolbox/tbpath.h
// Settings, text and formatting
//   TBRegistry (ReadInt, ReadString, WriteString, WriteInt)                   toolbox/tbregistry.h
//   TBTextTable (Add, Remove, GetText, Clear, Read, Write, ReadText)          toolbox/tbtexttable.h
//   TBFormatTemp, TBStrCmp, TBStrICmp, TBStrNICmp, TBStrNCmp, TBStrNCpy, TBStrCpy, TBStrLen,
//     TBStrDup, TBStrRChr                                                       toolbox/tbstring.h
//   TBGetLocalTime, TBSystem::PumpMessages                                      toolbox/tbsystem.h
//   OutputDebugStringA: the settings dumps and online diagnostics          platform/debugoutput.h
//   TBErrorMessage, TBAssert: the error report routine                          toolbox/tbassert.h
// Time and random numbers
//   TBTimer, TBCountDownTimer                                                    toolbox/tbtimer.h
//   TBRepeatDelay, TBRepeatRate: the push buttons' auto-repeat                   toolbox/tbevent.h
//   TBRandom, TBRandom16                                                        toolbox/tbrandom.h
// Input, windows, sound and drawing
//   TBEvents (the one input state: Update, ClearButtons, SetBuffer)              toolbox/tbevent.h
//   TBKeyboard: the key-state query                                           toolbox/tbkeyboard.h
//   TBMouse: the pointer's position                                              toolbox/tbmouse.h
//   TBSysCursor: one request per processing pass                                toolbox/tbcursor.h
//   key bindings, consulted by TBRouteEvent                                 toolbox/tbkeybinding.h
//   the main window (posts messages; client to screen)     toolbox/tbsyswindow.h, toolbox/tbwindow.h
//   the movie player                                                             toolbox/tbvideo.h
//   TBSound (Play, Stop, Update, Enable, SetVolume; groups 3000 and 4000)        toolbox/tbsound.h
//   TBBuffer (MakeCurrent, SetColor, SetPixelValue, SetAlpha, SetFlags, ClearFlags, Fill,
//     DrawLine, Clear, ClipRect, DrawBox)                                       toolbox/tbbuffer.h
//   TBAnim: a layout's bitmap set                                                 toolbox/tbanim.h
//   TBBitmapTable (Open, GetFrameCount, LoadImages)                        toolbox/tbbitmaptable.h
//   TBFont::Load; TBResource::GetName                           toolbox/tbfont.h, tbresource.h
//   TBTextControl, TBFontTextControl, TBBitmapTextControl, TBTextLayout     toolbox/tbtextcontrol.h
//   TBCriticalSection (Enter, Leave)                                            toolbox/tbcritsec.h
#pragma once

#include "platform/debugoutput.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbclipboard.h"
#include "toolbox/tbcritsec.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbkeybinding.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbresource.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbtexttable.h"
#include "toolbox/tbtimer.h"
#include "toolbox/tbvideo.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"
