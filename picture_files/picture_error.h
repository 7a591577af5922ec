#pragma once

#include <string>

namespace picture_files {

// Why a picture could not be read or written. The message names the cause in words a user can
// act on ("it is a folder", "the PGM header is damaged"); the tools put the file's name in front
// of it, except for savePicture's, which is the tools' whole message.
enum class PictureErrorKind {
    Unreadable,  // the system refused the file, or a read failed
    Folder,      // the name leads to a folder
    Empty,       // the file holds no byte
    NotAPicture, // neither a PNG nor a PGM
    Damaged,     // a header or content the reader refuses, or a file that ends too early
    TooLarge,    // the declared size is beyond the limits the reader was given
    CannotWrite, // the output refused the bytes, or the encoder failed
};

struct PictureError {
    PictureErrorKind kind = PictureErrorKind::Damaged;
    std::string message;
};

} // namespace picture_files
