#pragma once
// The results of the format layer: one table for every tool in imageformats/
// (boot images, ramdisk archives, multi-DTB images, sparse conversion, ext
// extraction) and for the copier they share.
//
// A tool keeps what went wrong on its object, an ImageStatus: the code and a
// message that names the file, the entry or the byte offset. The library
// never ends the process and prints nothing of its own accord; where a tool
// is expected to print a diagnostic (mkbootimg on standard error, the
// converter and the combiner on standard output), its entry point prints the
// message kept on the object. Entry points whose results their callers rely
// on in another form (mkbootimg's 0/1/-1, combine_dtbs' 0/-1, the
// converter's bool) map these codes onto those values.

#include <string>
#include <utility>

enum ImageResult : int {
    IMG_OK = 0,            // done
    IMG_PARTIAL = 1,       // done, but some entries were skipped or are incomplete (the log names them)
    IMG_E_ARGUMENT = -1,   // a missing or malformed argument
    IMG_E_READ = -2,       // an input cannot be opened or read
    IMG_E_FORMAT = -3,     // the input is not of the format, or a header field is out of range
    IMG_E_TRUNCATED = -4,  // the input ends before what it declares
    IMG_E_WRITE = -5,      // an output cannot be created, written or put in place
    IMG_E_DAMAGED = -6,    // a checksum differs, or the input asks for more work than its size allows
    IMG_E_MEMORY = -7,     // memory ran out
};

// printf-style text for a message (cut at 1023 characters).
std::string formatMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The result of one operation with its message.
class ImageStatus
{
public:
    int code() const { return result; }
    bool ok() const { return result >= IMG_OK; }
    const std::string &message() const { return text; }

    // Records a failure, the first one of the operation, and returns false
    // (for "return status.fail(...)").
    bool fail(int code, std::string message)
    {
        if (result >= IMG_OK) {
            result = code;
            text = std::move(message);
        }
        return false;
    }
    // Marks a finished operation that left entries out.
    void partial()
    {
        if (result == IMG_OK)
            result = IMG_PARTIAL;
    }
    void reset()
    {
        result = IMG_OK;
        text.clear();
    }

private:
    int result = IMG_OK;
    std::string text;
};
