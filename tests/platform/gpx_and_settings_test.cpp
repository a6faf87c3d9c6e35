#include <gtest/gtest.h>

#include "platform/backends/gpsd_location_service.h"
#include "platform/backends/gpx_reader.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/device/device_settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian {
namespace {

using testing::TempDir;

const char* kTrack = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- recorded on a walk -->
<gpx version="1.1" creator="Meridian &amp; friends" xmlns="http://www.topografix.com/GPX/1/1">
  <metadata><name>Lakeside</name><time>2024-05-01T09:59:00Z</time></metadata>
  <wpt lat="1" lon="1"><name>not a track point</name></wpt>
  <trk>
    <name><![CDATA[Lake <loop>]]></name>
    <trkseg>
      <trkpt lat="47.3769" lon="8.5417"><ele>408.5</ele><time>2024-05-01T10:00:00Z</time></trkpt>
      <trkpt lon='8.5427' lat='47.3769'>
        <ele> 410 </ele>
        <time>2024-05-01T12:00:20.5+02:00</time>
        <extensions><time>not read</time></extensions>
      </trkpt>
    </trkseg>
    <trkseg>
      <trkpt lat="-47.3779" lon="-8.5427"/>
    </trkseg>
  </trk>
</gpx>
)";

TEST(Gpx, ReadsTheTrackPointsOfARealFile) {
  TempDir dir;
  std::vector<GpxTrackPoint> points = readGpxTrack(dir.write("walk.gpx", kTrack).string());
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].latitude, 47.3769);
  EXPECT_EQ(points[0].longitude, 8.5417);
  EXPECT_EQ(points[0].elevation, 408.5);
  EXPECT_EQ(points[0].time, 1714557600.0);
  EXPECT_EQ(points[1].longitude, 8.5427);
  EXPECT_EQ(points[1].elevation, 410.0);
  EXPECT_EQ(points[1].time, 1714557620.5);
  EXPECT_EQ(points[2].latitude, -47.3779);
  EXPECT_EQ(points[2].elevation, std::nullopt);
  EXPECT_EQ(points[2].time, std::nullopt);
}

TEST(Gpx, RefusesMalformedDocumentsSayingWhere) {
  const std::string ok = R"(<trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk>)";
  struct Case {
    std::string document;
    std::string message;
  };
  const Case cases[] = {
      {"", "no gpx element"},
      {"<kml>" + ok + "</kml>", "the root element is <kml>, not <gpx>"},
      {"<gpx>" + ok, "the element <gpx> is not closed"},
      {"<gpx>" + ok + "</trk></gpx>", "</trk> does not close <gpx>"},
      {"<gpx>\n\n<trk><trkseg><trkpt lat=\"1\"/></trkseg></trk></gpx>", "line 3: a track point has no lon"},
      {R"(<gpx><trk><trkseg><trkpt lat="91" lon="2"/></trkseg></trk></gpx>)", "lat \"91\" is not a number in -90..90"},
      {R"(<gpx><trk><trkseg><trkpt lat="1e1" lon="2"/></trkseg></trk></gpx>)", "lat \"1e1\""},
      {R"(<gpx><trk><trkseg><trkpt lat=1 lon="2"/></trkseg></trk></gpx>)", "attribute lat is not quoted"},
      {R"(<gpx><trk><trkseg><trkpt lat="1" lat="2" lon="2"/></trkseg></trk></gpx>)", "attribute lat appears twice"},
      {R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"><ele>high</ele></trkpt></trkseg></trk></gpx>)",
       "<ele> holds \"high\""},
      {R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"><time>2024-02-30T10:00:00Z</time></trkpt></trkseg></trk></gpx>)",
       "<time> holds \"2024-02-30T10:00:00Z\""},
      {"<!DOCTYPE gpx [<!ENTITY a \"b\">]><gpx>" + ok + "</gpx>", "document type declarations are not accepted"},
      {"<gpx>" + ok + "</gpx><gpx/>", "a second root element"},
      {"<gpx>" + ok + "</gpx>trailing", "text outside the gpx element"},
      {"<gpx>&bogus;" + ok + "</gpx>", "an unknown entity &bogus;"},
      {"<gpx><!-- never closed " + ok + "</gpx>", "unterminated comment"},
      {"<gpx><trk><trkseg></trkseg></trk></gpx>", "no track points"},
      {"<gpx><trkpt lat=\"1\" lon=\"2\"/></gpx>", "no track points"},
  };
  for (const Case& c : cases) {
    try {
      parseGpxTrack(c.document, "test.gpx");
      ADD_FAILURE() << "accepted: " << c.document;
    } catch (const GpxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_TRUE(std::string(e.what()).starts_with("GPX test.gpx, line ")) << e.what();
    }
  }
  EXPECT_THROW(readGpxTrack("/nonexistent/walk.gpx"), GpxError);
}

TEST(Gpx, ReadsXmlDateTimes) {
  EXPECT_EQ(parseXmlDateTime("1970-01-01T00:00:00Z"), 0.0);
  EXPECT_EQ(parseXmlDateTime("2024-05-01T10:00:00"), 1714557600.0);
  EXPECT_EQ(parseXmlDateTime("2024-05-01T10:00:00.250Z"), 1714557600.25);
  EXPECT_EQ(parseXmlDateTime("2024-05-01T09:30:00-00:30"), 1714557600.0);
  EXPECT_EQ(parseXmlDateTime("2024-02-29T00:00:00Z"), 1709164800.0);
  for (const char* bad : {"2024-05-01", "2024-05-01 10:00:00Z", "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z",
                          "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+0200", "2024-05-01T10:00:00Zjunk"}) {
    EXPECT_EQ(parseXmlDateTime(bad), std::nullopt) << bad;
  }
}

using DeviceSettings = testing::EngineTest;

template <class T>
T* as(const std::shared_ptr<LocationService>& s) {
  return dynamic_cast<T*>(s.get());
}

TEST_F(DeviceSettings, BuildsTheNamedBackends) {
  DeviceServices fixed = makeDeviceServices("fixed:47.5,-8.25", "90");
  ASSERT_TRUE(as<SimulatedLocationService>(fixed.location));
  ASSERT_TRUE(dynamic_cast<FixedCompass*>(fixed.compass.get()));
  ASSERT_TRUE(fixed.motion);
  fixed.location->start();
  fixed.compass->setEnabled(true);
  EXPECT_EQ(fixed.location->lastData().latitude, 47.5f);
  EXPECT_EQ(fixed.location->lastData().longitude, -8.25f);
  EXPECT_EQ(fixed.compass->trueHeading(), 90.0f);
  EXPECT_EQ(makeDeviceServices("fixed: 1, 2, 300", "-90").compass->trueHeading(), 0.0f);  // not yet enabled

  DeviceServices route = makeDeviceServices("route:0,0;0,0.01@2.5", "route");
  ASSERT_TRUE(dynamic_cast<TravelCompass*>(route.compass.get()));
  route.location->start(10.0f, 0.0f);
  route.compass->setEnabled(true);
  step(100.0);
  EXPECT_NEAR(distanceInMeters(0, 0, 0, route.location->lastData().longitude), 250.0, 0.05);
  EXPECT_NEAR(route.compass->trueHeading(), 90.0f, 1e-4f);
  EXPECT_FALSE(makeDeviceServices("route:0,0;1,1", "none").compass);

  // Every point has a time: replayed at the recorded pace, unless a speed is given.
  TempDir dir;
  std::string file = dir.write("walk@home.gpx", R"(<gpx version="1.1"><trk><trkseg>
      <trkpt lat="47.3769" lon="8.5417"><ele>408.5</ele><time>2024-05-01T10:00:00Z</time></trkpt>
      <trkpt lat="47.3769" lon="8.5427"><ele>410</ele><time>2024-05-01T10:00:20Z</time></trkpt>
    </trkseg></trk></gpx>)")
                         .string();
  DeviceServices timed = makeDeviceServices("gpx:" + file, "0");
  timed.location->start(10.0f, 0.0f);
  EXPECT_EQ(timed.location->lastData().timestamp, 1714557600.0);
  EXPECT_EQ(timed.location->lastData().altitude, 408.5f);
  step(10.0);
  EXPECT_NEAR(timed.location->lastData().longitude, 8.5422f, 1e-5f);
  DeviceServices paced = makeDeviceServices("gpx:" + file + "@5", "0");
  paced.location->start(10.0f, 0.0f);
  step(10.0);
  EXPECT_NEAR(
      distanceInMeters(47.3769, 8.5417, paced.location->lastData().latitude, paced.location->lastData().longitude),
      50.0, 0.5);

  for (const char* gpsd : {"gpsd", "gpsd:127.0.0.1", "gpsd:127.0.0.1:2948", "gpsd:[::1]:2947"}) {
    DeviceServices s = makeDeviceServices(gpsd, "route");
    EXPECT_TRUE(as<GpsdLocationService>(s.location)) << gpsd;
    EXPECT_EQ(s.location->status(), LocationServiceStatus::Stopped);
  }
}

TEST_F(DeviceSettings, RefusesBadTextsClearly) {
  struct Case {
    const char* gps;
    const char* compass;
    const char* message;
  };
  const Case cases[] = {
      {"", "0", "gps setting \"\": expected fixed:LAT,LON"},
      {"moon:1,2", "0", "expected fixed:LAT,LON"},
      {"fixed", "0", "expected fixed:LAT,LON"},
      {"fixed:91,0", "0", "latitude \"91\" is not a number in -90..90"},
      {"fixed:0,181", "0", "longitude \"181\" is not a number in -180..180"},
      {"fixed:1,2,3,4", "0", "is not LAT,LON or LAT,LON,ALT"},
      {"fixed:1;2", "0", "is not LAT,LON"},
      {"fixed:1,x", "0", "longitude \"x\""},
      {"route:1,2", "0", "a route needs at least two points"},
      {"route:1,2;3,4@0", "0", "speed \"0\" is not a positive number of m/s"},
      {"route:1,2;3,4@-1", "0", "speed \"-1\""},
      {"gpx:", "0", "the GPX file name is missing"},
      {"gpx:/nonexistent/walk.gpx", "0", "GPX /nonexistent/walk.gpx: cannot be opened"},
      {"gpsd:", "0", "the gpsd host is missing"},
      {"gpsd:host:0", "0", "port \"0\" is not a number in 1..65535"},
      {"gpsd:host:65536", "0", "port \"65536\""},
      {"gpsd:host:http", "0", "port \"http\""},
      {"gpsd:[::1", "0", "needs a closing \"]\""},
      {"fixed:1,2", "north", "compass setting \"north\": heading \"north\" is not a number"},
      {"fixed:1,2", "", "heading \"\""},
  };
  for (const Case& c : cases) {
    try {
      makeDeviceServices(c.gps, c.compass);
      ADD_FAILURE() << "accepted: " << c.gps << " / " << c.compass;
    } catch (const DeviceSettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace meridian
