#include "replay_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "net/client_socket_thread.h"
#include "traffic_recorder.h"
#include "wire/framing.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

// A record's line is one flat JSON object; only its strings, numbers and literals
// matter, kept as their text (a string decoded).
struct RecordValue {
  enum class Kind { String, Number, Literal, Nested };
  Kind kind = Kind::String;
  std::string text;
};
using RecordObject = std::map<std::string, RecordValue, std::less<>>;

class NotJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class RecordLineReader {
 public:
  explicit RecordLineReader(std::string_view line) : s_(line) {}

  RecordObject object() {
    RecordObject result;
    space();
    expect('{');
    space();
    if (peek() == '}') {
      ++at_;
    } else {
      while (true) {
        space();
        std::string key = string();
        space();
        expect(':');
        space();
        result[std::move(key)] = value();
        space();
        if (peek() == ',') {
          ++at_;
          continue;
        }
        expect('}');
        break;
      }
    }
    space();
    if (at_ != s_.size()) throw NotJson("text after the object");
    return result;
  }

 private:
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) throw NotJson(std::string("expected '") + c + "'");
    ++at_;
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }

  RecordValue value() {
    const char c = peek();
    if (c == '"') return {RecordValue::Kind::String, string()};
    if (c == '{' || c == '[') {
      skipNested();
      return {RecordValue::Kind::Nested, {}};
    }
    for (std::string_view literal : {"true", "false", "null"}) {
      if (s_.substr(at_, literal.size()) == literal) {
        at_ += literal.size();
        return {RecordValue::Kind::Literal, std::string(literal)};
      }
    }
    const std::size_t start = at_;
    while (at_ < s_.size() && std::strchr("+-.0123456789eE", s_[at_]) != nullptr) ++at_;
    if (at_ == start) throw NotJson("a value expected");
    return {RecordValue::Kind::Number, std::string(s_.substr(start, at_ - start))};
  }

  // An array or object nobody reads: its brackets balanced, strings stepped over.
  void skipNested() {
    int depth = 0;
    do {
      const char c = peek();
      if (c == '\0') throw NotJson("unclosed bracket");
      if (c == '"') {
        string();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++at_;
    } while (depth > 0);
  }

  std::uint32_t hex4() {
    if (at_ + 4 > s_.size()) throw NotJson("a short \\u escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        throw NotJson("a bad \\u escape");
      }
    }
    return value;
  }

  std::string string() {
    expect('"');
    std::string out;
    while (true) {
      if (at_ >= s_.size()) throw NotJson("an unclosed string");
      const char c = s_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) throw NotJson("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) throw NotJson("an unclosed string");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t c1 = hex4();
          if (c1 >= 0xD800 && c1 < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            const std::size_t back = at_;
            at_ += 2;
            const std::uint32_t c2 = hex4();
            if (c2 >= 0xDC00 && c2 < 0xE000) {
              c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
            } else {
              at_ = back;
            }
          }
          // A lone surrogate is no character.
          appendUtf8(out, c1 >= 0xD800 && c1 < 0xE000 ? 0xFFFD : c1);
          break;
        }
        default: throw NotJson("a bad escape");
      }
    }
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

const RecordValue* field(const RecordObject& object, std::string_view name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &it->second;
}

const std::string* stringField(const RecordObject& object, std::string_view name) {
  const RecordValue* value = field(object, name);
  return value && value->kind == RecordValue::Kind::String ? &value->text : nullptr;
}

void readHeader(const RecordObject& header, ReplayRecord& record, const std::string& where) {
  const std::string* format = stringField(header, "record");
  if (!format || *format != TrafficRecorder::kFormatName) {
    throw ReplayRecordError(where + ": not a record of meridian-client: its first line is no record header");
  }
  const RecordValue* version = field(header, "version");
  const std::string* client = stringField(header, "client");
  record.madeBy = client ? *client : "an unknown client";
  if (!version || version->kind != RecordValue::Kind::Number ||
      version->text != text::formatInt(TrafficRecorder::kFormatVersion)) {
    throw ReplayRecordError(where + ": a record of version " + (version ? text::forLog(version->text) : "none") +
                            " (made by " + text::forLog(record.madeBy) + "); this client reads version " +
                            text::formatInt(TrafficRecorder::kFormatVersion));
  }
  const RecordValue* autoplay = field(header, "autoplay");
  record.madeByAutoplay = autoplay && autoplay->text == "true";
}

}  // namespace

std::int64_t parseRecordTime(std::string_view t) {
  // 2026-12-23T21:15:06.123Z
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.' ||
      t[23] != 'Z') {
    throw std::invalid_argument("not a time of the form 2026-12-23T21:15:06.123Z");
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    for (std::size_t i = at; i < at + length; ++i) {
      if (t[i] < '0' || t[i] > '9') throw std::invalid_argument("not a time of the form 2026-12-23T21:15:06.123Z");
    }
    return text::parseInt32(t.substr(at, length));
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2), millis = number(20, 3);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    throw std::invalid_argument("not a time of the form 2026-12-23T21:15:06.123Z");
  }
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millis;
}

ReplayRecord ReplayRecord::parse(std::string_view content, const std::string& name) {
  ReplayRecord record;
  std::size_t lineNumber = 0;
  std::optional<std::int64_t> first, last;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool cutShort = end == std::string_view::npos;
    if (cutShort) end = content.size();
    const std::string_view text = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const std::string where = name + ":" + text::formatInt(static_cast<std::int64_t>(lineNumber));
    const auto skip = [&](const std::string& why) { record.warnings.push_back(where + ": skipped: " + why); };

    RecordObject object;
    try {
      object = RecordLineReader(text).object();
    } catch (const NotJson& e) {
      if (lineNumber == 1) {
        throw ReplayRecordError(where + ": not a record of meridian-client: its first line is no record header");
      }
      if (cutShort) {
        skip("the last line is cut short");
        continue;
      }
      throw ReplayRecordError(where + ": not a JSON object (" + e.what() + ")");
    }
    if (lineNumber == 1) {
      readHeader(object, record, where);
      continue;
    }

    const std::string* t = stringField(object, "t");
    if (!t) throw ReplayRecordError(where + ": no time (\"t\")");
    std::int64_t millis = 0;
    try {
      millis = parseRecordTime(*t);
    } catch (const std::exception& e) {
      throw ReplayRecordError(where + ": the time \"" + text::forLog(*t) + "\" is " + e.what());
    }
    if (last && millis < *last) {
      throw ReplayRecordError(where + ": the time \"" + text::forLog(*t) + "\" goes back before the line above");
    }
    last = millis;
    if (!first) {
      first = millis;
      record.startedAt = static_cast<double>(millis) / 1000.0;
    }

    if (const RecordValue* dropped = field(object, "dropped")) {
      skip("the recorder left out " + text::forLog(dropped->text) + " messages here");
      continue;
    }
    const std::string* dir = stringField(object, "dir");
    if (!dir) {
      skip("no direction (\"dir\")");
      continue;
    }
    ReplayLine line;
    line.lineNumber = lineNumber;
    line.seconds = static_cast<double>(millis - *first) / 1000.0;
    if (*dir == "in") {
      line.direction = ReplayLine::Direction::In;
    } else if (*dir == "out") {
      line.direction = ReplayLine::Direction::Out;
    } else {
      skip("an unknown direction \"" + text::forLog(*dir) + "\"");
      continue;
    }
    std::string bytes;
    if (const std::string* plain = stringField(object, "text")) {
      bytes = *plain;
      if (const std::string* heights = stringField(object, "heights")) {
        try {
          const wire::Bytes decoded = wire::base64Decode(*heights);
          bytes.append(decoded.begin(), decoded.end());
        } catch (const wire::FrameError&) {
          skip("its heights' base64 does not decode");
          continue;
        }
      }
    } else if (const std::string* base64 = stringField(object, "base64")) {
      try {
        const wire::Bytes decoded = wire::base64Decode(*base64);
        bytes.assign(decoded.begin(), decoded.end());
      } catch (const wire::FrameError&) {
        skip("its base64 does not decode");
        continue;
      }
    } else {
      skip("no message (\"text\" or \"base64\")");
      continue;
    }
    // An incoming message as the worker makes it of a frame's bytes: a terrain chunk
    // keeps them beside its text.
    line.message = line.direction == ReplayLine::Direction::In
                       ? NetworkInterface::ClientSocketThread::messageOf(std::move(bytes))
                       : NetworkInterface::ReceivedMessage(std::move(bytes));
    record.lines.push_back(std::move(line));
  }
  if (lineNumber == 0) throw ReplayRecordError(name + ": an empty file, not a record");
  return record;
}

ReplayRecord ReplayRecord::read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw ReplayRecordError("cannot read the record " + path + ": " + std::strerror(errno));
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    throw ReplayRecordError("cannot read the record " + path + ": it is not a regular file");
  }
  if (static_cast<std::uintmax_t>(status.st_size) > kMostBytes) {
    throw ReplayRecordError("cannot read the record " + path + ": it is larger than 64 MiB");
  }
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ReplayRecordError("cannot read the record " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kMostBytes) {
      throw ReplayRecordError("cannot read the record " + path + ": it is larger than 64 MiB");
    }
  }
  // A record kept compressed, as the tests' are.
  if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0x1f &&
      static_cast<unsigned char>(content[1]) == 0x8b) {
    try {
      const wire::Bytes inflated = wire::gunzip(wire::asBytes(content), kMostBytes);
      content.assign(inflated.begin(), inflated.end());
    } catch (const wire::FrameError& e) {
      throw ReplayRecordError("cannot read the record " + path + ": " + e.what());
    }
  }
  return parse(content, path);
}

}  // namespace meridian::app
