#pragma once

#include <vector>

/**
    The files every web control panel loads beside its pages, carried as embedded
    resources (resources/web/): the pictures and style sheets of "styles", the
    scripts of "javascript" and the server scripts of "cgi", in the order a unit is
    sent them. A file's resource name is `VUtility::VconvertToResourceName` of its
    file name ("VBaseCore.js" is "VBaseCore_js").
*/
namespace VUtility
{
struct VWebPanelFile
{
    const char* folder;     ///< the folder below the web root
    const char* fileName;
};

/** The 40 files: 24 in "styles", then 11 in "javascript", then 5 in "cgi". */
const std::vector<VWebPanelFile>& VgetWebPanelFiles();
} // namespace VUtility
