#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Makes every installed font face loadable by its family name, those of font
    collections included.

    The toolkit's own scan reads only files named .ttf, .otf, .pfb and .pcf, while many
    installed fonts (the common Chinese ones among them) come as collections (.ttc,
    .otc). The layer asks fontconfig for the file of every installed face, links each
    collection into a folder of this process's own under a .ttf name, and lets the
    toolkit scan that folder: the toolkit registers every face of a file it reads, so
    a family asked for by name loads its own face of a collection, not the file's
    first one, and `juce::Font::findAllTypefaceNames` lists it. The folder (in the
    temporary folder, pelora-fonts-<process ID>-<random>) goes when the process ends.

    Runs once per process, on the message thread, before the first font list is read.
*/
namespace VFontLayer
{
    /** The file and face index fontconfig gives for an installed family (its regular
        style when it has one); false when fontconfig knows no such family. */
    bool VfindFamilyFile (const juce::String& family, juce::String& file, int& faceIndex);

    /** Makes the installed fonts loadable (once; later calls do nothing). The folders
        of links that ended processes of this user left behind go first. */
    void VprepareInstalledFonts();

    /** Links the given collections (.ttc, .otc) into the private folder and lets the
        toolkit scan them; files the toolkit reads itself are linked too when
        `evenReadable`, any other kind never. The number of files linked. */
    int VaddFontFiles (const juce::StringArray& files, bool evenReadable);

    /** Removes the folders of links that this user's processes left behind when they
        ended without removing their own (a crash, a kill): those named with the ID of
        a process that no longer runs. */
    void VremoveStaleLinkFolders();

    /** The private folder of links; empty until a file was linked. */
    juce::File VgetLinkFolder();

    /** The package that brings faces for a language with Chinese text. */
    inline constexpr const char* chineseFontPackage = "fonts-noto-cjk";
}
