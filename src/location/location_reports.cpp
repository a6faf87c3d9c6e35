// The position reports to the server: where the phone is, which way it faces, the
// client's own figures and the player's faction. The first report fixes the local
// frame's origin and hands it to the map kit.

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/device/map_kit.h"
#include "platform/engine/log.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/time.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

// Synthetic reports 1 to 21 keep the origin; the 22nd moves it.
constexpr std::int32_t kTickerWrap = 21;

// A report is made once a second: one text, grown in place, rather than a new text for
// each joint.
constexpr std::size_t kReportReserve = 128;

// Values 5 to 10 of a report, each led by a blank.
void appendClientFigures(std::string& out, float avgMessagesHandledPerFrame, std::int32_t colorInt, bool originReset) {
  for (const std::string& field :
       {text::formatDouble(1.0 / Time::deltaTime()), text::formatFloat(avgMessagesHandledPerFrame),
        text::formatFloat(ClientLogic::avgFrameDelta), text::formatFloat(ClientLogic::avgLocalMonsters),
        text::formatInt(colorInt), text::formatBool(originReset)}) {
    out += ' ';
    out += field;
  }
}

// "LOCATION" and values 1 to 4.
std::string reportStart(const std::string& latitude, const std::string& longitude, const std::string& altitude,
                        const std::string& heading) {
  std::string out;
  out.reserve(kReportReserve);
  out += wire::keyword::kLocation;
  for (const std::string* field : {&latitude, &longitude, &altitude, &heading}) {
    out += ' ';
    out += *field;
  }
  return out;
}

// Centres the local frame and the map on (lat, lon); the client takes the map view
// that MapSingletonHandler holds.
void moveOrigin(ObjectRef& mapView, double lat, double lon) {
  if (!MapSingletonHandler::MapSingleton) throw MissingObjectError("there is no MapSingletonHandler");
  mapView = MapSingletonHandler::MapSingleton->mapView;
  LocationTracking::startingLatitude = lat;
  LocationTracking::startingLongitude = lon;
  LocationTracking::startingLocationSent = true;
  MapKit::setOriginPoint(lat, lon, 0.0);
}

}  // namespace

void ClientLogic::doLocationServerUpdate() {
  try {
    const std::int32_t c = ClientLogic::localPlayerColorInt();
    if (!NetworkInterface::getSingleton()) Log::info("NetworkInterface Singleton == screwed translates to true.");
    const LocationSample& at = LocationTracking::lastLocation;
    const float heading = LocationTracking::lastDirection ? LocationTracking::lastDirection->trueHeading() : 0.0f;
    std::string report = reportStart(text::formatFloat(at.latitude), text::formatFloat(at.longitude),
                                     text::formatFloat(at.altitude), text::formatFloat(heading));
    appendClientFigures(report, avgMessagesHandledPerFrame, c, false);
    NetworkInterface::doServerLocationUpdate(std::move(report));
    // The origin is fixed once, at the first reported position, for the rest of the run.
    if (!LocationTracking::startingLocationSent) moveOrigin(mapView, at.latitude, at.longitude);
  } catch (const std::exception& e) {
    // The report is lost; an origin not yet fixed is tried again with the next one.
    NetworkInterface::sendDebug(std::string(e.what()) + "\nat ClientLogic::doLocationServerUpdate");
  }
}

void ClientLogic::doFakedLocationServerUpdate(double lat, double lon, double heading) {
  const std::int32_t c = ClientLogic::localPlayerColorInt();
  const std::int32_t t = locationUpdateResetStartPositionTicker;
  locationUpdateResetStartPositionTicker = t < kTickerWrap ? t + 1 : 0;
  const bool originReset = t > kTickerWrap - 1;

  std::string report = reportStart(text::formatDouble(lat), text::formatDouble(lon),
                                   text::formatFloat(LocationTracking::lastLocation.altitude),
                                   text::formatDouble(std::fmod(heading, 360.0)));
  appendClientFigures(report, avgMessagesHandledPerFrame, c, originReset);
  NetworkInterface::doServerLocationUpdate(std::move(report));
  if (originReset || !LocationTracking::startingLocationSent) moveOrigin(mapView, lat, lon);
}

}  // namespace meridian
