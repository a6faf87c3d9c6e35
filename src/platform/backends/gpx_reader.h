#pragma once
// A small, strict reader of the track points of a GPX 1.1 file: the lat and lon of
// every gpx/trk/trkseg/trkpt, in document order, with its ele and time when given.
// Everything else in the file is checked for well-formed XML and otherwise skipped.
// A document type declaration is refused, so no entity can expand.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meridian {

class GpxError : public std::runtime_error {
 public:
  explicit GpxError(const std::string& what) : std::runtime_error(what) {}
};

struct GpxTrackPoint {
  double latitude = 0.0;
  double longitude = 0.0;
  std::optional<double> elevation;
  // Seconds since the Unix epoch.
  std::optional<double> time;
};

// Files above this size are refused rather than read into memory.
inline constexpr std::size_t kMaxGpxFileSize = 64u * 1024u * 1024u;

// The track points of a GPX document; `source` names it in error messages. Throws
// GpxError for malformed XML, a root other than gpx, a track point without a valid
// lat or lon, an unreadable ele or time, or a document without track points.
std::vector<GpxTrackPoint> parseGpxTrack(std::string_view document, const std::string& source);
// The same for a file; also throws GpxError when it cannot be read.
std::vector<GpxTrackPoint> readGpxTrack(const std::string& path);

// An xsd:dateTime ("2024-05-01T10:00:00Z", fractions and "+02:00" allowed; no zone
// means UTC) as seconds since the Unix epoch, or none when it is not one.
std::optional<double> parseXmlDateTime(std::string_view text);

}  // namespace meridian
