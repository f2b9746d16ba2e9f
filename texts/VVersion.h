#pragma once

/** The identity of this build: application version text and edition index. */
namespace VVersion
{
    inline constexpr const char* applicationVersion = "4.9.0.1";
    /** The edition (OEM) index of this build. */
    inline constexpr int editionIndex = 7;
}
