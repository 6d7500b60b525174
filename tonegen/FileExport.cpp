/*
 * Writes Size bytes to FileName through a replacing file; true only when open, write and commit
 * all succeed.
 */
#include "FileExport.h"

#include "ReplacingFile.h"

bool WriteFileReplacing(const std::string& FileName, const void* Data, std::size_t Size) {
    Files::TReplacingFile File;
    return File.Open(FileName, Files::TDevices::WriteDirect).empty() &&
           File.Write(Data, Size).empty() && File.Commit().empty();
}
