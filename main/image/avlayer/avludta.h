// The user data of a finished movie file: FFmpeg's muxer writes only the
// user-data items it has names for, so items under four-character keys are
// added to the movie box's user data once the muxer has closed the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AvlMetadataItem;

// The four-character code an item's key stands for in the user data: four
// bytes, a leading "@" or "\xC2\xA9" (the copyright sign) standing for the
// byte 0xA9 as in the platform's key names ("@nam"). False for any other
// key, and for a value too long for the 16-bit length of a 0xA9 item's text.
bool AvlUserDataCode(const AvlMetadataItem& item, uint32_t* code);

// Adds one user-data item per item (those AvlUserDataCode takes) to
// the movie box of the file at `path`, which must be the file's last box
// (as the muxer leaves it without fast start), so no sample offset moves.
// Items under a code beginning with 0xA9 hold international text (length,
// language "und", the UTF-8 value); others the value's bytes. False with a
// reason when the file's boxes do not read, the movie box is not last, or
// it would pass 4 GiB; the file may then hold a partial movie box.
bool AvlAddUserData(const std::string& path, const std::vector<AvlMetadataItem>& items,
                    std::string* error);
