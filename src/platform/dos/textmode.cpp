// The text-mode rule (CR dropped and ^Z ending the data on reading, LF
// written as CR LF) and the buffered text streams built on it. Portable:
// both platforms build it over their dos_read, dos_write and dos_seek.
#include "dos/textmode.h"

#include <cstdlib>

#include "dos/dos.h"
#include "dos/dos_error.h"
#include "dos/text_stream.h"

namespace {

// A stream number is an index into this table. A slot is free while no handle is attached, so a
// number can be given out again once its stream is closed.
dos::TextStream streams[TEXT_STREAMS];

// Null for a number out of range or a slot with no handle; the text_ calls below turn that into
// their own failure value.
dos::TextStream* stream_at(int stream) {
    if (stream < 0 || stream >= TEXT_STREAMS || !streams[stream].attached()) return nullptr;
    return &streams[stream];
}

}  // namespace

// `count` limits the raw bytes taken per read, so fewer characters may be stored even in mid-file.
// The result 0 has to mean end of data.
long text_read(int handle, char* buf, size_t count) {
    if (!buf && count > 0) return -1;
    if (count == 0) return 0;
    char* raw = static_cast<char*>(std::malloc(count));
    if (!raw) return -1;
    size_t stored = 0;
    for (;;) {
        long got = dos_read(handle, raw, count);
        if (got < 0) {
            std::free(raw);
            return -1;
        }
        if (got == 0) break;
        // A block of nothing but CRs decodes to no characters, and returning 0 for it would look
        // like the end; the loop reads the next block instead.
        bool only_cr = false;
        stored = text_decode(raw, size_t(got), buf, &only_cr);
        if (!only_cr) break;
    }
    std::free(raw);
    return long(stored);
}

// The result counts the caller's bytes, not the CRs added: "a\nb\n" has 4 bytes and 2 line feeds,
// so 6 bytes are written and 4 is returned.
long text_write(int handle, const char* buf, size_t count) {
    if (!buf && count > 0) return -1;
    if (count == 0) return 0;
    size_t lines = 0;
    for (size_t i = 0; i < count; ++i)
        if (buf[i] == TEXT_LF) ++lines;
    // One write where memory allows: a label appended to a printer file
    // beside another program's then lands whole. Bytes without a line feed
    // need no copy.
    char* whole = lines > 0 ? static_cast<char*>(std::malloc(count + lines)) : nullptr;
    if (lines == 0 || whole) {
        const char* out = buf;
        if (whole) {
            size_t len = 0;
            for (size_t i = 0; i < count; ++i) {
                if (buf[i] == TEXT_LF) whole[len++] = TEXT_CR;
                whole[len++] = buf[i];
            }
            out = whole;
        }
        const long n = dos_write(handle, out, count + lines);
        std::free(whole);
        // A full disk shows as a short write, not as an error, so any count but the full one is a
        // failure.
        return n < 0 || size_t(n) != count + lines ? -1 : long(count);
    }
    // Short of memory (the DOS programs have little), in pieces through a
    // small buffer: a write-back never fails for want of heap.
    char out[256];
    size_t len = 0;
    for (size_t i = 0; i < count; ++i) {
        if (buf[i] == TEXT_LF) out[len++] = TEXT_CR;
        out[len++] = buf[i];
        // One turn adds at most two bytes, so the buffer is written once fewer than two are free:
        // at 254 a CR LF still fits, at 255 it might not.
        if (len + 2 > sizeof out || i + 1 == count) {
            const long n = dos_write(handle, out, len);
            if (n < 0 || size_t(n) != len) return -1;
            len = 0;
        }
    }
    return long(count);
}

namespace dos {

// On failure the stream stays as it was, and the handle still belongs to the caller.
bool TextStream::attach(int handle) {
    if (!buf_) buf_ = static_cast<char*>(std::malloc(TEXT_BUFFER_SIZE));
    if (!buf_) return false;
    fd_ = handle;
    mode_ = Mode::Idle;
    ctrl_z_ = false;
    failed_ = false;
    pos_ = len_ = 0;
    base_ = handle >= 0 ? dos_seek(handle, 0, DOS_SEEK_CUR) : 0;
    // A handle that cannot tell its position counts from 0.
    if (base_ < 0) base_ = 0;
    return true;
}

void TextStream::detach() {
    fd_ = -1;
    mode_ = Mode::Idle;
    pos_ = len_ = 0;
    std::free(buf_);
    buf_ = nullptr;
}

// Called once the buffer is used up: `base_` moves past the old block before the next is read. End
// of file and a read error both give false, so readers see either as the end of data.
bool TextStream::fill() {
    base_ += long(len_);
    pos_ = len_ = 0;
    long n = dos_read(fd_, buf_, TEXT_BUFFER_SIZE);
    if (n <= 0) return false;
    len_ = size_t(n);
    return true;
}

// Leaves reading: puts the handle's position back to the next unread byte.
bool TextStream::end_reading() {
    if (mode_ != Mode::Reading) return true;
    // The handle is already past the whole block. With `base_` 1000, 512 bytes read and `pos_` 40
    // it stands at 1512 and goes back to 1040, where the next write belongs.
    long at = base_ + long(pos_);
    mode_ = Mode::Idle;
    pos_ = len_ = 0;
    base_ = at;
    return dos_seek(fd_, at, DOS_SEEK_SET) >= 0;
}

int TextStream::getc() {
    if (fd_ < 0) return -1;
    if (mode_ == Mode::Writing && flush() < 0) return -1;
    if (mode_ != Mode::Reading) {
        mode_ = Mode::Reading;
        pos_ = len_ = 0;
    }
    for (;;) {
        if (ctrl_z_) return -1;
        if (pos_ == len_ && !fill()) return -1;
        char c = buf_[pos_];
        // As `pos_` is not moved on, a later putc goes back to this spot and writes over the ^Z.
        if (c == TEXT_EOF) {
            ctrl_z_ = true;  // the position stays at the ^Z
            return -1;
        }
        ++pos_;
        // The cast keeps byte FFh as 255, distinct from the -1 for the end.
        if (c != TEXT_CR) return static_cast<unsigned char>(c);
    }
}

// getc's rule over whole runs of the buffer, without a call a byte.
size_t TextStream::read_line(char* out, size_t max) {
    // Stores no terminator. A line longer than `max` comes in pieces over several calls, and a
    // last line without a line feed is returned as it is.
    if (fd_ < 0) return 0;
    if (mode_ == Mode::Writing && flush() < 0) return 0;
    if (mode_ != Mode::Reading) {
        mode_ = Mode::Reading;
        pos_ = len_ = 0;
    }
    size_t n = 0;
    while (n < max && !ctrl_z_) {
        if (pos_ == len_ && !fill()) break;
        while (pos_ < len_ && n < max) {
            char c = buf_[pos_];
            if (c == TEXT_EOF) {
                ctrl_z_ = true;  // the position stays at the ^Z
                // Leaves the inner loop only; the outer one then stops on `ctrl_z_`.
                break;
            }
            ++pos_;
            if (c == TEXT_CR) continue;
            out[n++] = c;
            if (c == TEXT_LF) return n;
        }
    }
    return n;
}

int TextStream::putc(int ch) {
    if (fd_ < 0) return -1;
    if (mode_ == Mode::Reading && !end_reading()) {
        failed_ = true;
        return -1;
    }
    mode_ = Mode::Writing;
    // While writing, `len_` counts the bytes waiting. Each change of mode leaves it at 0, and a
    // full buffer is flushed at once, so there is room here.
    buf_[len_++] = static_cast<char>(ch);
    if (len_ == TEXT_BUFFER_SIZE && flush() < 0) return -1;
    return static_cast<unsigned char>(ch);
}

int TextStream::flush() {
    if (fd_ < 0) return -1;
    if (mode_ != Mode::Writing) return 0;
    size_t n = len_;
    // The buffer is emptied before the write, so bytes that fail are dropped, not tried again;
    // `failed_` keeps the loss for text_close.
    pos_ = len_ = 0;
    mode_ = Mode::Idle;
    if (n > 0 && text_write(fd_, buf_, n) < 0) {
        failed_ = true;
        return -1;
    }
    return 0;
}

long TextStream::tell() {
    if (fd_ < 0) return -1;
    if (mode_ == Mode::Reading) return base_ + long(pos_);
    // Waiting bytes have to go out first, because the CRs added on the way also move the file
    // position.
    if (mode_ == Mode::Writing && flush() < 0) return -1;
    return dos_seek(fd_, 0, DOS_SEEK_CUR);
}

int TextStream::seek(long pos) {
    if (fd_ < 0 || pos < 0) return -1;
    // Waiting bytes belong at the old position, so they are written before the handle moves.
    if (mode_ == Mode::Writing && flush() < 0) return -1;
    mode_ = Mode::Idle;
    pos_ = len_ = 0;
    if (dos_seek(fd_, pos, DOS_SEEK_SET) < 0) return -1;
    base_ = pos;
    ctrl_z_ = false;
    return 0;
}

void reset_streams() {
    for (TextStream& s : streams)
        if (s.attached()) {
            dos_close(s.handle());
            s.detach();
        }
}

}  // namespace dos

int text_open(const char* path, int mode) {
    int handle = dos_open(path, mode);
    if (handle < 0) return -1;
    int stream = text_attach(handle);
    // With no stream to own it, the handle would stay open for good.
    if (stream < 0) dos_close(handle);
    return stream;
}

// Takes the lowest free slot. On failure the handle is not closed; that is left to the caller.
int text_attach(int handle) {
    if (handle < 0) return -1;
    for (int i = 0; i < TEXT_STREAMS; ++i)
        if (!streams[i].attached()) {
            if (streams[i].attach(handle)) return i;
            dos_set_error("no memory for a text stream");
            return -1;
        }
    dos_set_error("no free text stream");
    return -1;
}

char* text_gets(char* buf, int size, int stream) {
    return text_getline(buf, size, stream) > 0 ? buf : nullptr;
}

int text_getline(char* buf, int size, int stream) {
    dos::TextStream* s = stream_at(stream);
    // Room is needed for one character and the terminator. When 0 is returned `buf` gets no
    // terminator, so its contents are not to be used.
    if (!s || !buf || size < 2) return 0;
    const size_t n = s->read_line(buf, size_t(size - 1));
    if (n > 0) buf[n] = '\0';
    return int(n);
}

int text_getc(int stream) {
    dos::TextStream* s = stream_at(stream);
    return s ? s->getc() : -1;
}

long text_tell(int stream) {
    dos::TextStream* s = stream_at(stream);
    return s ? s->tell() : -1;
}

int text_seek(int stream, long pos) {
    dos::TextStream* s = stream_at(stream);
    return s ? s->seek(pos) : -1;
}

int text_putc(int ch, int stream) {
    dos::TextStream* s = stream_at(stream);
    return s ? s->putc(ch) : -1;
}

// A result of 0 means the text was accepted, perhaps only into the buffer; a later write failure
// shows up in text_close.
int text_puts(const char* text, int stream) {
    dos::TextStream* s = stream_at(stream);
    if (!s || !text) return -1;
    for (const char* p = text; *p; ++p)
        if (s->putc(static_cast<unsigned char>(*p)) < 0) return -1;
    return 0;
}

int text_close(int stream) {
    dos::TextStream* s = stream_at(stream);
    if (!s) return -1;
    int result = s->flush();
    // Reports a write that failed earlier, even if this last flush went well. The handle is closed
    // and the slot freed in either case.
    if (s->failed()) result = -1;
    if (dos_close(s->handle()) != 0) result = -1;
    s->detach();
    return result;
}
