#include "net/BatchFileName.h"

#include "core/FreeName.h"
#include "core/MediaTarget.h"
#include "net/BatchDownloads.h"
#include "net/LocalText.h"
#include "net/MediaFile.h"

#include <QFileInfo>

std::string BatchFileName(const BatchDownloads &batch, const std::string &folder, const std::string &name)
{
    // A file of the name that no row writes is the user's to keep or replace.
    if (!batch.Writes(MediaTargetPath(folder, name)))
        return name;
    return FreeName(
        name,
        [&](const std::string &candidate) {
            const std::string path = MediaTargetPath(folder, candidate);
            return batch.Writes(path) || QFileInfo::exists(ToWidgetText(path))
                   || QFileInfo::exists(ToWidgetText(MediaFile::PartPathOf(path)));
        },
        MaxMediaNameBytes);
}
