#include "replay_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "net/client_socket_thread.h"
#include "traffic_recorder.h"
#include "wire/framing.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

using Json = nlohmann::json;

class NotJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool readHex4(std::string_view s, std::size_t at, std::uint32_t& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// JSON's grammar allows a \u escape of half a surrogate pair without its other half,
// which names no character; the library refuses the line for it, where a record's
// reader takes it as U+FFFD. Nothing is copied for a line without one.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view s) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t at = s.find('\\'); at != std::string_view::npos && at + 1 < s.size(); at = s.find('\\', at)) {
    std::uint32_t unit = 0;
    if (s[at + 1] != 'u' || !readHex4(s, at + 2, unit)) {
      at += 2;  // another escape, or one the library refuses
      continue;
    }
    std::uint32_t low = 0;
    if (unit >= 0xD800 && unit < 0xDC00 && s.substr(at + 6, 2) == "\\u" && readHex4(s, at + 8, low) && low >= 0xDC00 &&
        low < 0xE000) {
      at += 12;
      continue;
    }
    if (unit >= 0xD800 && unit < 0xE000) {
      if (!out) out.emplace();
      out->append(s.substr(copied, at + 2 - copied));
      out->append("fffd");
      copied = at + 6;
    }
    at += 6;
  }
  if (out) out->append(s.substr(copied));
  return out;
}

// The line as one JSON object; NotJson with the library's reason, shortened, else.
Json recordObject(std::string_view line) {
  const std::optional<std::string> mended = withLoneSurrogatesReplaced(line);
  const std::string_view json = mended ? std::string_view(*mended) : line;
  Json object;
  try {
    object = Json::parse(json.begin(), json.end());
  } catch (const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 7: ...": the
    // record's line is known, the kind's tag tells a reader nothing.
    std::string_view why = e.what();
    if (const std::size_t column = why.find("column "); column != std::string_view::npos) {
      why.remove_prefix(column);
    } else if (const std::size_t tag = why.find("] "); tag != std::string_view::npos) {
      why.remove_prefix(tag + 2);
    }
    throw NotJson(text::forLog(why, 160));
  }
  if (!object.is_object()) throw NotJson(std::string("a JSON ") + object.type_name());
  return object;
}

// A value as a message quotes it; an array or object by its kind alone (printing one
// would recurse as deep as it nests).
std::string shown(const Json& value) {
  if (value.is_structured()) return value.type_name();
  return text::forLog(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

const Json* field(const Json& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const std::string* stringField(const Json& object, std::string_view name) {
  const Json* value = field(object, name);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

void readHeader(const Json& header, ReplayRecord& record, const std::string& where) {
  const std::string* format = stringField(header, "record");
  if (!format || *format != TrafficRecorder::kFormatName) {
    throw ReplayRecordError(where + ": not a record of meridian-client: its first line is no record header");
  }
  const Json* version = field(header, "version");
  const std::string* client = stringField(header, "client");
  record.madeBy = client ? *client : "an unknown client";
  // An integer: 1.0 is another format's number.
  if (!version || !version->is_number_integer() || *version != TrafficRecorder::kFormatVersion) {
    throw ReplayRecordError(where + ": a record of version " + (version ? shown(*version) : "none") + " (made by " +
                            text::forLog(record.madeBy) + "); this client reads version " +
                            text::formatInt(TrafficRecorder::kFormatVersion));
  }
  const Json* autoplay = field(header, "autoplay");
  record.madeByAutoplay = autoplay && autoplay->is_boolean() && autoplay->get<bool>();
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

    Json object;
    try {
      object = recordObject(text);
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

    if (const Json* dropped = field(object, "dropped")) {
      skip("the recorder left out " + shown(*dropped) + " messages here");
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
