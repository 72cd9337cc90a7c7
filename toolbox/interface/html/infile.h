// The help pages' small input file: InFile reads bytes from somewhere, InFileMem holds a whole file
// in memory, read through the engine file callbacks (open, read, size and close by name, over the
// mounted volumes and the disk).
#pragma once

#include <cstdint>
#include <vector>

class InFile {
 public:
  virtual ~InFile() = default;
  virtual bool Open(const char* name) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual uint32_t GetSize() = 0;
  // Bytes read, 0 at the end.
  virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
  // ReadLine below; here byte by byte.
  virtual uint32_t ReadLine(char* buffer, uint32_t capacity);

  // Count bytes, 16-bit words and 32-bit words; each returns the bytes read.
  uint32_t Read8(void* buffer, uint32_t count) { return Read(buffer, count); }
  uint32_t Read16(void* buffer, uint32_t count);
  uint32_t Read32(void* buffer, uint32_t count);
};

class InFileMem : public InFile {
 public:
  ~InFileMem() override { Close(); }
  // Reads the whole file into memory; false (reported) when it cannot be opened or read whole.
  bool Open(const char* name) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  uint32_t GetSize() override { return static_cast<uint32_t>(block_.size()); }
  uint32_t Read(void* buffer, uint32_t bytes) override;
  // The line found in the block and copied at once.
  uint32_t ReadLine(char* buffer, uint32_t capacity) override;

 private:
  std::vector<uint8_t> block_;
  uint32_t position_ = 0;
  bool open_ = false;
};

// Reads up to and including a line feed, or capacity - 1 bytes, and ends the buffer with a zero
// byte; the bytes stored. 0 at the end of the file, for a null buffer or a capacity below 1.
uint32_t ReadLine(InFile* file, char* buffer, int32_t capacity);

// The engine's file callbacks: a file by name through the mounted volumes and the disk.
struct InFileCallbacks {
  void* (*open)(const char* name);  // null when it cannot be opened
  uint32_t (*read)(void* file, void* buffer, uint32_t bytes);
  uint32_t (*size)(void* file);     // seek to the end and tell
  void (*close)(void* file);
};
// The callbacks InFileMem reads through; the Toolbox's file layer (TBFile) by default.
extern InFileCallbacks InFileEngineFiles;
