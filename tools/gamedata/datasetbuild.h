// Building the data set in place of an older one: the files are written into a scratch folder
// beside the target, and only when every one of them was written do they move into the target,
// the files of the previous build that the new one no longer makes are removed (the previous
// manifest names them) and the manifest (tools/gamedata/manifest.h) is written last. A build that
// fails leaves the previous data set and its manifest as they were, and removes its scratch
// folder. The target may hold other files (the program beside its data): only the data set's own
// files are touched.
#pragma once

#include <functional>
#include <string>

// Writes the data set's files into the (empty, existing) folder; false with a reason.
using DataSetWriter = std::function<bool(const std::string& folder, std::string& error)>;

// The scratch folder that BuildDataSet uses for the target: beside it, its name hidden.
std::string DataSetScratchFolder(const std::string& target);

// Writes the data set through the writer (WriteDataSet for the default one) and installs it into
// the target, which is made when missing. False, with a reason, when the writer fails (the target
// untouched) or the files cannot be moved over.
bool BuildDataSet(const std::string& target, const DataSetWriter& writer, std::string& error);
