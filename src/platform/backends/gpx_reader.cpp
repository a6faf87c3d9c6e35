#include "platform/backends/gpx_reader.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine/number_text.h"

namespace meridian {
namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameChar(char c) {
  return !isXmlSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'' && c != '&';
}

std::string_view trimXmlSpace(std::string_view s) {
  while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view localName(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class GpxParser {
 public:
  GpxParser(std::string_view document, const std::string& source) : doc_(document), source_(source) {}

  std::vector<GpxTrackPoint> run() {
    if (doc_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    while (pos_ < doc_.size()) {
      if (doc_[pos_] == '<') {
        markup();
      } else {
        text();
      }
    }
    if (!rootSeen_) fail("no gpx element");
    if (!stack_.empty()) fail("the element <" + stack_.back() + "> is not closed");
    if (points_.empty()) fail("no track points (gpx/trk/trkseg/trkpt)");
    return std::move(points_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos_ && i < doc_.size(); ++i) line += doc_[i] == '\n';
    throw GpxError("GPX " + source_ + ", line " + std::to_string(line) + ": " + what);
  }

  bool at(std::string_view s) const { return doc_.substr(pos_).starts_with(s); }

  // Moves past `end`, which must follow.
  void skipPast(std::string_view end, const char* what) {
    std::size_t found = doc_.find(end, pos_);
    if (found == std::string_view::npos) fail(std::string("unterminated ") + what);
    pos_ = found + end.size();
  }

  void skipSpace() {
    while (pos_ < doc_.size() && isXmlSpace(doc_[pos_])) ++pos_;
  }

  std::string name() {
    std::size_t start = pos_;
    while (pos_ < doc_.size() && isNameChar(doc_[pos_])) ++pos_;
    if (pos_ == start) fail("a name is missing");
    return std::string(doc_.substr(start, pos_ - start));
  }

  // Character data with its entity and character references replaced.
  std::string decode(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      std::size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) fail("an '&' starts no reference");
      std::string_view ref = raw.substr(i + 1, semi - i - 1);
      if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "amp")
        out += '&';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        bool hex = ref[1] == 'x';
        std::string digits(ref.substr(hex ? 2 : 1));
        std::size_t used = 0;
        unsigned long cp = 0;
        try {
          cp = std::stoul(digits, &used, hex ? 16 : 10);
        } catch (const std::exception&) {
          used = 0;
        }
        if (digits.empty() || used != digits.size() || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          fail("a bad character reference &" + std::string(ref) + ";");
        }
        appendUtf8(out, cp);
      } else {
        fail("an unknown entity &" + std::string(ref) + ";");
      }
      i = semi;
    }
    return out;
  }

  void text() {
    std::size_t end = doc_.find('<', pos_);
    if (end == std::string_view::npos) end = doc_.size();
    std::string_view raw = doc_.substr(pos_, end - pos_);
    if (stack_.empty() && !trimXmlSpace(raw).empty()) fail("text outside the gpx element");
    if (collecting_)
      collected_ += decode(raw);
    else if (raw.find('&') != std::string_view::npos)
      decode(raw);  // checked, not kept
    pos_ = end;
  }

  void markup() {
    if (at("<?")) return skipPast("?>", "processing instruction");
    if (at("<!--")) return skipPast("-->", "comment");
    if (at("<![CDATA[")) {
      if (stack_.empty()) fail("character data outside the gpx element");
      std::size_t start = pos_ + 9;
      skipPast("]]>", "CDATA section");
      if (collecting_) collected_ += std::string(doc_.substr(start, pos_ - 3 - start));
      return;
    }
    if (at("<!")) fail("document type declarations are not accepted");
    if (at("</")) return endTag();
    startTag();
  }

  void startTag() {
    ++pos_;
    std::string element = name();
    std::map<std::string, std::string, std::less<>> attributes;
    while (true) {
      std::size_t before = pos_;
      skipSpace();
      if (pos_ >= doc_.size()) fail("unterminated tag <" + element + ">");
      char c = doc_[pos_];
      if (c == '>' || c == '/') break;
      if (pos_ == before) fail("attributes of <" + element + "> must be separated by white space");
      std::string attribute = name();
      skipSpace();
      if (pos_ >= doc_.size() || doc_[pos_] != '=') fail("attribute " + attribute + " has no value");
      ++pos_;
      skipSpace();
      if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) {
        fail("the value of attribute " + attribute + " is not quoted");
      }
      char quote = doc_[pos_++];
      std::size_t close = doc_.find(quote, pos_);
      if (close == std::string_view::npos) fail("unterminated value of attribute " + attribute);
      std::string_view raw = doc_.substr(pos_, close - pos_);
      if (raw.find('<') != std::string_view::npos) fail("'<' in the value of attribute " + attribute);
      if (!attributes.emplace(attribute, decode(raw)).second) fail("attribute " + attribute + " appears twice");
      pos_ = close + 1;
    }
    bool empty = doc_[pos_] == '/';
    if (empty) {
      ++pos_;
      if (pos_ >= doc_.size() || doc_[pos_] != '>') fail("'/' not followed by '>' in <" + element + ">");
    }
    ++pos_;
    open(element, attributes);
    if (empty) close(element);
  }

  void endTag() {
    pos_ += 2;
    std::string element = name();
    skipSpace();
    if (pos_ >= doc_.size() || doc_[pos_] != '>') fail("unterminated end tag </" + element + ">");
    ++pos_;
    if (stack_.empty() || stack_.back() != element) {
      fail("</" + element + "> does not close " + (stack_.empty() ? "anything" : "<" + stack_.back() + ">"));
    }
    close(element);
  }

  bool inside(std::initializer_list<std::string_view> path) const {
    if (stack_.size() != path.size()) return false;
    std::size_t i = 0;
    for (std::string_view part : path) {
      if (localName(stack_[i++]) != part) return false;
    }
    return true;
  }

  void open(const std::string& element, const std::map<std::string, std::string, std::less<>>& attributes) {
    std::string_view local = localName(element);
    if (stack_.empty()) {
      if (rootSeen_) fail("a second root element <" + element + ">");
      if (local != "gpx") fail("the root element is <" + element + ">, not <gpx>");
      rootSeen_ = true;
    }
    if (local == "trkpt" && inside({"gpx", "trk", "trkseg"})) {
      point_ = GpxTrackPoint{};
      point_->latitude = coordinate(attributes, "lat", 90.0);
      point_->longitude = coordinate(attributes, "lon", 180.0);
    } else if (point_ && stack_.size() == 4 && (local == "ele" || local == "time")) {
      collecting_ = true;
      collected_.clear();
    }
    stack_.push_back(element);
  }

  void close(const std::string& element) {
    stack_.pop_back();
    std::string_view local = localName(element);
    if (collecting_ && stack_.size() == 4) {
      collecting_ = false;
      std::string_view value = trimXmlSpace(collected_);
      if (local == "ele") {
        point_->elevation = parseDecimal(value);
        if (!point_->elevation) fail("<ele> holds \"" + std::string(value) + "\", not a number of metres");
      } else {
        point_->time = parseXmlDateTime(value);
        if (!point_->time) fail("<time> holds \"" + std::string(value) + "\", not a date and time");
      }
    } else if (point_ && stack_.size() == 3 && local == "trkpt") {
      points_.push_back(*point_);
      point_.reset();
    }
  }

  double coordinate(const std::map<std::string, std::string, std::less<>>& attributes, const char* key, double limit) {
    auto it = attributes.find(key);
    if (it == attributes.end()) fail(std::string("a track point has no ") + key);
    std::optional<double> value = parseDecimal(trimXmlSpace(it->second));
    if (!value || *value < -limit || *value > limit) {
      fail(std::string("a track point's ") + key + " \"" + it->second + "\" is not a number in -" +
           std::to_string(static_cast<int>(limit)) + ".." + std::to_string(static_cast<int>(limit)));
    }
    return *value;
  }

  std::string_view doc_;
  const std::string& source_;
  std::size_t pos_ = 0;
  std::vector<std::string> stack_;
  bool rootSeen_ = false;
  std::optional<GpxTrackPoint> point_;
  bool collecting_ = false;
  std::string collected_;
  std::vector<GpxTrackPoint> points_;
};

// Exactly `n` digits at `s[i]`.
std::optional<int> digits(std::string_view s, std::size_t i, std::size_t n) {
  if (i + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}

}  // namespace

std::optional<double> parseXmlDateTime(std::string_view s) {
  // YYYY-MM-DDThh:mm:ss
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || s[4] != '-' || s[7] != '-' || s[10] != 'T' ||
      s[13] != ':' || s[16] != ':') {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                   std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::size_t i = 19;
  double fraction = 0.0;
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    double scale = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      fraction += (s[i] - '0') * scale;
      scale /= 10.0;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    auto oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
    if (!oh || !om || i + 3 >= s.size() || s[i + 3] != ':' || *oh > 14 || *om > 59) return std::nullopt;
    offsetMinutes = (s[i] == '-' ? -1 : 1) * (*oh * 60 + *om);
    i += 6;
  }
  if (i != s.size()) return std::nullopt;

  auto days = std::chrono::sys_days{date}.time_since_epoch().count();
  return static_cast<double>(days) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second + fraction -
         offsetMinutes * 60.0;
}

std::vector<GpxTrackPoint> parseGpxTrack(std::string_view document, const std::string& source) {
  return GpxParser(document, source).run();
}

std::vector<GpxTrackPoint> readGpxTrack(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw GpxError("GPX " + path + ": cannot be opened");
  std::streamoff size = in.tellg();
  if (size < 0) throw GpxError("GPX " + path + ": cannot be read");
  if (static_cast<std::size_t>(size) > kMaxGpxFileSize) {
    throw GpxError("GPX " + path + ": larger than " + std::to_string(kMaxGpxFileSize / (1024 * 1024)) + " MiB");
  }
  in.seekg(0);
  std::string content(static_cast<std::size_t>(size), '\0');
  if (!in.read(content.data(), size)) throw GpxError("GPX " + path + ": cannot be read");
  return parseGpxTrack(content, path);
}

}  // namespace meridian
