/*
 * Opens a Linux i2c-dev node and carries the device's SMBus word, block and send-byte transfers
 * through libi2c. Open checks the address range, opens the node, checks the bus's function bits
 * (and PEC when asked for), and then selects the device. Every transfer first calls Select, which
 * turns the page's 8-bit address into a 7-bit one and issues the I2C_SLAVE and I2C_PEC ioctls only
 * when the device changes. Done turns each libi2c result into a status and keeps it in last_,
 * which CheckForError returns. Delay sleeps on the Platform's clock, not the system's.
 */
#include "adapters/linux_i2c_adapter.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <i2c/smbus.h>
}

#include "device/numeric.h"

namespace vx {

// Zero is success; the three errnos of a device that does not answer share kStatusNack, and any
// errno not listed falls to 100.
Status StatusFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENXIO:
    case EREMOTEIO:
    case EIO:
      return kStatusNack;
    case ETIMEDOUT:
      return 92;
    case EBUSY:
    case EAGAIN:
      return 94;
    case EBADMSG:
      return 3;
    case EPROTO:
      return 5;
    case ENOENT:
    case ENODEV:
      return 2;
    default:
      return 100;
  }
}

// Only an all-digit string counts as a bus number: "7" becomes "/dev/i2c-7", while "/dev/i2c-7"
// and the empty string come back unchanged.
std::string NodePath(const std::string& bus) {
  const bool number = !bus.empty() && std::all_of(bus.begin(), bus.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
  return number ? "/dev/i2c-" + bus : bus;
}

std::unique_ptr<LinuxI2cAdapter> LinuxI2cAdapter::Open(const std::string& device, int address7,
                                                       bool pec, Platform& platform,
                                                       std::string& error) {
  const std::string path = NodePath(device);
  // The range is checked before anything is opened; 0x80 is reported as "address 0x80", while a
  // value outside a byte, such as 300 or -1, is printed in decimal.
  if (address7 < 0x03 || address7 > 0x77) {
    const bool byte = address7 >= 0 && address7 <= 0xFF;
    error = "address " + (byte ? Hex2(static_cast<unsigned>(address7)) : std::to_string(address7)) +
            " is not a 7-bit device address (0x03..0x77)";
    return nullptr;
  }
  // O_CLOEXEC keeps the descriptor out of any program started by exec.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (e == ENOENT) {
      error = path + " does not exist: is the i2c-dev module loaded (modprobe i2c-dev)?";
    } else if (e == EACCES || e == EPERM) {
      error = "no permission to open " + path + ": add the user to the i2c group or run as root";
    } else {
      error = "cannot open " + path + ": " + std::strerror(e);
    }
    return nullptr;
  }
  unsigned long funcs = 0;
  // Files that are not i2c-dev nodes fail this ioctl, which gives a clearer message than a failed
  // transfer later on.
  if (::ioctl(fd, I2C_FUNCS, &funcs) < 0) {
    error = path + " is not an i2c-dev node: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  const unsigned long needed = I2C_FUNC_SMBUS_READ_WORD_DATA | I2C_FUNC_SMBUS_WRITE_WORD_DATA |
                               I2C_FUNC_SMBUS_READ_BLOCK_DATA | I2C_FUNC_SMBUS_WRITE_BLOCK_DATA |
                               I2C_FUNC_SMBUS_WRITE_BYTE;
  // Every one of the five functions must be there; a bus that lacks even one is refused.
  if ((funcs & needed) != needed) {
    error = "the bus behind " + path +
            " cannot do SMBus word, block and send-byte transfers, which the device needs";
    ::close(fd);
    return nullptr;
  }
  if (pec && !(funcs & I2C_FUNC_SMBUS_PEC)) {
    error = "the bus behind " + path + " has no packet error checking (PEC)";
    ::close(fd);
    return nullptr;
  }
  // From here on the adapter owns fd, so an early return closes it through the destructor.
  std::unique_ptr<LinuxI2cAdapter> a(new LinuxI2cAdapter(fd, path, pec, platform));
  // Select expects the 8-bit form: 0x0B << 1 is 0x16, which SevenBit turns back into 0x0B.
  Status s = a->Select(static_cast<std::int16_t>(address7 << 1));
  if (s != 0) {
    error = "cannot address device " + Hex2(static_cast<unsigned>(address7)) + " on " + path;
    return nullptr;
  }
  return a;
}

LinuxI2cAdapter::LinuxI2cAdapter(int fd, std::string path, bool pec, Platform& platform)
    : fd_(fd), path_(std::move(path)), pec_(pec), platform_(platform) {}

LinuxI2cAdapter::~LinuxI2cAdapter() {
  if (fd_ >= 0) ::close(fd_);
}

Status LinuxI2cAdapter::Select(std::int16_t addr) {
  // 0x16 and 0x17 both give 0x0B, so a register access at 0x17 reuses the current selection.
  int a = SevenBit(addr);
  if (a == selected_) return 0;
  // selected_ starts at -1, so the first call always issues the ioctl.
  if (::ioctl(fd_, I2C_SLAVE, static_cast<unsigned long>(a)) < 0) {
    return last_ = StatusFromErrno(errno);
  }
  // PEC is set again after each new I2C_SLAVE, and selected_ changes only after both ioctls
  // succeed, so a failed selection is retried on the next call.
  if (::ioctl(fd_, I2C_PEC, pec_ ? 1UL : 0UL) < 0) return last_ = StatusFromErrno(errno);
  selected_ = a;
  return 0;
}

Status LinuxI2cAdapter::Done(long result) {
  // libi2c returns a negative errno on failure, so -result is the errno; zero and positive values,
  // such as a word that was read, are success.
  last_ = result < 0 ? StatusFromErrno(static_cast<int>(-result)) : 0;
  return last_;
}

Status LinuxI2cAdapter::ReadWord(std::uint8_t cmd, std::int16_t addr, std::uint16_t& word) {
  word = 0;
  if (Status s = Select(addr); s != 0) return s;
  __s32 r = i2c_smbus_read_word_data(fd_, cmd);
  if (r >= 0) word = static_cast<std::uint16_t>(r);  // SMBus words travel low byte first
  return Done(r);
}

Status LinuxI2cAdapter::WriteWord(std::uint8_t cmd, std::uint16_t word, std::int16_t addr) {
  if (Status s = Select(addr); s != 0) return s;
  return Done(i2c_smbus_write_word_data(fd_, cmd, word));
}

Status LinuxI2cAdapter::ReadSMBusWord(std::uint8_t cmd, std::uint8_t& hi, std::uint8_t& lo,
                                      std::int16_t addr) {
  std::uint16_t w = 0;
  Status s = ReadWord(cmd, addr, w);
  // 0x0BA6 splits into hi 0x0B and lo 0xA6.
  hi = static_cast<std::uint8_t>(w >> 8);
  lo = static_cast<std::uint8_t>(w & 0xFF);
  return s;
}

Status LinuxI2cAdapter::ReadSMBusWord_(std::uint8_t cmd, std::int16_t& value, std::int16_t addr) {
  std::uint16_t w = 0;
  Status s = ReadWord(cmd, addr, w);
  // The bits are kept, so 0xFE0C reads as -500.
  value = static_cast<std::int16_t>(w);
  return s;
}

Status LinuxI2cAdapter::WriteSMBusWord(std::uint8_t cmd, std::uint8_t hi, std::uint8_t lo,
                                       std::int16_t addr) {
  // hi 0x00 and lo 0x04 make 0x0004, which libi2c sends low byte first.
  return WriteWord(cmd, static_cast<std::uint16_t>(hi << 8 | lo), addr);
}

Status LinuxI2cAdapter::WriteSMBusWord_(std::uint8_t cmd, std::int16_t value, std::int16_t addr) {
  return WriteWord(cmd, static_cast<std::uint16_t>(value), addr);
}

Status LinuxI2cAdapter::ReadSMBusBlock_(std::uint8_t cmd, std::span<std::uint8_t> data,
                                        std::int16_t& length, std::int16_t addr) {
  // Any length passed in is ignored; on return it holds the count that was copied.
  length = 0;
  if (Status s = Select(addr); s != 0) return s;
  std::uint8_t buf[I2C_SMBUS_BLOCK_MAX] = {};
  __s32 r = i2c_smbus_read_block_data(fd_, cmd, buf);
  if (r < 0) return Done(r);
  // The device's count is clipped to the caller's span: a 32-byte answer into a 20-byte span
  // copies 20.
  auto n = std::min<std::size_t>({static_cast<std::size_t>(r), data.size(), sizeof buf});
  std::copy(buf, buf + n, data.begin());
  length = static_cast<std::int16_t>(n);
  return Done(0);
}

Status LinuxI2cAdapter::WriteSMBusBlock(std::uint8_t cmd, std::span<const std::uint8_t> data,
                                        std::int16_t length, std::int16_t addr) {
  // A bad length is refused before any selection or transfer; 33 is more than I2C_SMBUS_BLOCK_MAX,
  // so nothing is sent.
  if (length < 0 || length > I2C_SMBUS_BLOCK_MAX ||
      static_cast<std::size_t>(length) > data.size()) {
    return last_ = kStatusWrongNumBytes;
  }
  if (Status s = Select(addr); s != 0) return s;
  return Done(i2c_smbus_write_block_data(fd_, cmd, static_cast<__u8>(length), data.data()));
}

Status LinuxI2cAdapter::WriteSMBusCommand(std::uint8_t cmd, std::int16_t addr) {
  if (Status s = Select(addr); s != 0) return s;
  // A send-byte transfer carries the command byte alone, with no data.
  return Done(i2c_smbus_write_byte(fd_, cmd));
}

Status LinuxI2cAdapter::Delay(std::int32_t ms) {
  // A negative time is clamped to zero.
  platform_.Sleep(std::chrono::milliseconds(std::max(ms, 0)));
  return 0;
}

}  // namespace vx
