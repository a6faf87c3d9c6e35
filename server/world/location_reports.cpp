// A player's location reports: where they put it, whether they are trusted or a jump,
// and the terrain a trusted one brings.

#include <algorithm>
#include <cmath>

#include "server/log.h"
#include "server/world/quests.h"
#include "server/world/world.h"

namespace meridian::server {
namespace {

float normaliseHeading(double h) {
  if (!std::isfinite(h)) return 0;
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360.0;
  return static_cast<float>(h);
}

}  // namespace

bool World::location(SessionId session, const protocol::Location& l) {
  Player* p = player(session);
  if (!p) return true;
  geo::Point at{l.latitude, l.longitude};
  if (!geo::valid(at)) {
    lines_.warning(now_, session, "bad_location", {{"latitude", l.latitude}, {"longitude", l.longitude}});
    return false;
  }
  const bool colour = l.colorInt >= 1 && l.colorInt <= 4 && l.colorInt != p->record.colorInt;
  if (!p->placed || colour || at.latitude != p->position.latitude || at.longitude != p->position.longitude) {
    if (!p->positionDirty) p->positionChangedMs = now_;
    p->positionDirty = true;
  }
  const bool first = !p->placed;
  if (first) {
    p->trusted = {at, now_};
    // An arrival is measured from where the character was last saved, so that a new
    // session placed on a stage's place has not arrived there.
    const store::Character& c = p->record;
    p->walked =
        c.latitude && c.longitude ? Fix{{*c.latitude, *c.longitude}, (c.lastPlayed - unixBase_) * 1000} : Fix{at, now_};
  }
  const Move move = first ? Move{true, false} : judgeMove(*p, at);
  movePlayer(*p, at);
  p->heading = normaliseHeading(l.heading);
  if (l.colorInt >= 1 && l.colorInt <= 4) p->record.colorInt = l.colorInt;
  if (first) {
    p->placed = true;
    p->origin = at;
    // Where the client's local frame has its origin; a debug line, as it tells where a person is.
    log::debug("player_placed", {{"session", session}, {"latitude", at.latitude}, {"longitude", at.longitude}});
    placeFirstTime(*p);
  } else if (l.originReset) {
    // The client moved its local frame; quest places are given again in the new one.
    p->origin = at;
    sendQuests(*p);
  }
  terrain::ChunkKey key = terrain::chunkAt(at);
  if (move.trusted && (!p->chunk || !(*p->chunk == key))) {
    // The chunk underfoot first, then its neighbours, so that a player near an edge
    // has ground on both sides; those sent around the last chunk are not sent again.
    for (const terrain::ChunkKey& chunk : terrain::chunksAround(key)) {
      if (!p->chunk || !terrain::adjacent(chunk, *p->chunk)) outbox_.send(session, chunks_.message(chunk));
    }
    p->chunk = key;
  }
  questProgress(*p, quests::Reach, move.arrived);
  return true;
}

World::Move World::judgeMove(Player& p, geo::Point at) {
  auto plausible = [&](const Fix& from, double speed) {
    const double seconds = static_cast<double>(std::max<std::int64_t>(0, now_ - from.ms)) / 1000.0;
    return geo::distance(from.at, at) <= speed * seconds + kFixErrorMetres;
  };
  Move move;
  move.arrived = plausible(p.walked, kArrivalSpeed);
  if (move.arrived) p.walked = {at, now_};
  if (plausible(p.trusted, kTravelSpeed)) {
    p.trusted = {at, now_};
    p.jumpStart.reset();
    return move;
  }
  if (p.jumpStart && plausible(*p.jumpLast, kTravelSpeed)) {
    p.jumpLast = Fix{at, now_};
    if (now_ - p.jumpStart->ms >= kSettleMs) {
      // Reports have agreed with one another for a while: the player is there (a
      // passenger off a plane, a fix come right after a long wrong one).
      p.trusted = {at, now_};
      p.jumpStart.reset();
      return move;
    }
  } else {
    p.jumpStart = p.jumpLast = Fix{at, now_};
  }
  move.trusted = false;
  lines_.info(now_, p.session, "position_jumped",
              {{"metres", static_cast<std::int64_t>(std::lround(geo::distance(p.trusted.at, at)))},
               {"ms", now_ - p.trusted.ms}});
  return move;
}

}  // namespace meridian::server
