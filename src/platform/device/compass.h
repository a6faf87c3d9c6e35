#pragma once
// The device's compass: enabled by the game, read as a true heading. A device may
// have none (the services then hold no compass at all).

#include <memory>

namespace meridian {

class LocationService;

class Compass {
 public:
  virtual ~Compass() = default;

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  // Degrees clockwise from geographic north, in [0, 360); 0 while not enabled.
  float trueHeading() const { return enabled_ ? heading() : 0.0f; }

 protected:
  virtual float heading() const = 0;

 private:
  bool enabled_ = false;
};

// A compass that always points the same way (settable, for simulations and tests).
class FixedCompass final : public Compass {
 public:
  explicit FixedCompass(float degrees = 0.0f) { setHeading(degrees); }
  // Any angle; kept reduced to [0, 360).
  void setHeading(float degrees);

 protected:
  float heading() const override { return heading_; }

 private:
  float heading_ = 0.0f;
};

// A compass that points where the device travels: the positioning service's course,
// or the last known one while it reports none (0 before the first).
class TravelCompass final : public Compass {
 public:
  explicit TravelCompass(std::shared_ptr<const LocationService> location) : location_(std::move(location)) {}

 protected:
  float heading() const override;

 private:
  std::shared_ptr<const LocationService> location_;
  mutable float last_ = 0.0f;
};

// Reduces any angle in degrees to [0, 360).
float normalizeDegrees(float degrees);

}  // namespace meridian
