// The text-mode file rule, written once: on reading, CR is dropped and ^Z
// ends the data; on writing, LF goes out as CR LF.
#pragma once

#include <cstddef>

// The bytes the rule acts on: CR and LF end a line on disk, ^Z ends the data.
constexpr char TEXT_CR = 13;
constexpr char TEXT_LF = 10;
constexpr char TEXT_EOF = 26;  // ^Z

// Read rule over bytes already read: CRs dropped, ^Z ends the data. Stores
// into out (room for count bytes) and returns the bytes stored; *only_cr
// tells whether every byte was a CR.
size_t text_decode(const char* raw, size_t count, char* out, bool* only_cr);
// Read rule: asks once for `count` bytes at the file position, drops CRs,
// stops at ^Z; asks again only when every byte delivered was a CR. Bytes
// of `buf` beyond those stored keep their contents. Returns bytes stored.
long text_read(int handle, char* buf, size_t count);
// Write rule: LF becomes CR LF. Returns -1 when any byte could not be written,
// else the number of record bytes written.
long text_write(int handle, const char* buf, size_t count);

// Buffered text streams with line reading (help file, printer device). A
// stream reads by the read rule byte by byte (CR dropped, ^Z ends the data
// until the next seek) and writes by the write rule when its buffer is
// flushed.
constexpr int TEXT_STREAMS = 8;
int text_open(const char* path, int mode);  // stream number, or -1 (mode as dos_open)
int text_attach(int handle);                // takes over an open handle; -1 if none free
// Reads at most size - 1 characters, up to and including a line feed, and
// ends them with a NUL; a NUL byte of the file is passed on as data. Returns
// buf, or null at the end of data (^Z or end of file) with nothing read, and
// when size is below 2.
char* text_gets(char* buf, int size, int stream);
// text_gets giving the count of characters stored, 0 where text_gets gives
// null, so that a NUL of the file is not taken for the end of the line.
int text_getline(char* buf, int size, int stream);
int text_getc(int stream);                 // next character, -1 at end
long text_tell(int stream);                // file position of the next character, for text_seek
int text_seek(int stream, long pos);       // 0, or -1
int text_putc(int ch, int stream);         // ch as an unsigned char, or -1
int text_puts(const char* s, int stream);  // 0, or -1
// Flushes and closes the stream and its handle: 0, or -1 when any write of
// the stream or the close failed.
int text_close(int stream);
