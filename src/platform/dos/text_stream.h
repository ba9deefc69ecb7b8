// A buffered text stream over a handle: the read and write rules applied
// byte by byte. Used by the text streams and by standard input. Shared by
// both platforms; each gives the buffer size in its own sources.
#pragma once

#include <cstddef>

namespace dos {

// Bytes of a stream's buffer, taken from the heap when it is attached.
extern const size_t TEXT_BUFFER_SIZE;

class TextStream {
   public:
    // False (and nothing attached) when the buffer cannot be had.
    bool attach(int handle);
    void detach();  // forgets the handle without closing it
    bool attached() const { return fd_ >= 0; }
    int handle() const { return fd_; }

    int getc();  // next character, -1 at end of data (^Z or end of file)
    // At most max characters up to and including a line feed; the count
    // stored, 0 at end of data.
    size_t read_line(char* out, size_t max);
    int putc(int ch);
    int flush();  // 0, or -1 when bytes could not be written
    long tell();
    int seek(long pos);
    bool failed() const { return failed_; }

   private:
    enum class Mode { Idle, Reading, Writing };
    bool fill();
    bool end_reading();

    int fd_ = -1;
    Mode mode_ = Mode::Idle;
    bool ctrl_z_ = false;  // ^Z seen: the end of the data until a seek
    bool failed_ = false;  // a write failed since the stream was attached
    long base_ = 0;        // file position of buf_[0] while reading
    size_t pos_ = 0, len_ = 0;
    char* buf_ = nullptr;
};

// Closes every text stream and its handle (tests).
void reset_streams();

}  // namespace dos
