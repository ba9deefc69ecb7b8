// A buffered text stream over a handle: the read and write rules applied
// byte by byte. Used by the text streams and by standard input.
#pragma once

#include <array>
#include <cstddef>

namespace dos {

class TextStream {
   public:
    void attach(int handle);
    void detach();  // forgets the handle without closing it
    bool attached() const { return fd_ >= 0; }
    int handle() const { return fd_; }

    int getc();  // next character, -1 at end of data (^Z or end of file)
    int putc(int ch);
    int flush();  // 0, or -1 when bytes could not be written
    long tell();
    int seek(long pos);
    bool failed() const { return failed_; }

   private:
    enum class Mode { Idle, Reading, Writing };
    static constexpr size_t BUF_SIZE = 4096;
    bool fill();
    bool end_reading();

    int fd_ = -1;
    Mode mode_ = Mode::Idle;
    bool ctrl_z_ = false;  // ^Z seen: the end of the data until a seek
    bool failed_ = false;  // a write failed since the stream was attached
    long base_ = 0;        // file position of buf_[0] while reading
    size_t pos_ = 0, len_ = 0;
    std::array<char, BUF_SIZE> buf_{};
};

}  // namespace dos
