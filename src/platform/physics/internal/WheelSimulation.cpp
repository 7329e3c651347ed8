// Ray-cast wheels: suspension spring and damper along the wheel's up axis, tyre
// forces from slip on the ground plane, all applied to the wheel's body before
// the world steps.
//
// Stability at a 0.02 s step comes from three choices:
// - the spring carries the wheel's share of the weight at its target position,
//   so the stiffness only has to hold small deviations;
// - forces that would reverse a motion within one step (damper, brake, sideways
//   grip at low speed) are capped at what stops that motion, using the body's
//   effective mass at the contact shared between the grounded wheels;
// - while the tyre grips, the wheel rolls with the ground instead of
//   integrating its spin (which is stiff); only a wheel pushed past its grip
//   (wheelspin, locked brakes) spins on its own until the slip falls back.

#include <algorithm>
#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/math/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

namespace {

// [Units: rad/s] a wheel spins no faster than this.
constexpr float kMaxWheelSpin = 400.0f;
// Spring rate cap as a fraction of sprung mass / step^2 (0.25: the bounce takes at least 12 steps).
constexpr float kMaxSpringRate = 0.25f;
// [Units: m/s] below this ground speed the slip ratio is taken against 1 m/s.
constexpr float kSlipSpeedFloor = 1.0f;

float Sign(float v) {
  return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// Turns `w` towards 0 by `amount`, never past it.
float TowardsZero(float w, float amount) {
  if (std::fabs(w) <= amount) return 0.0f;
  return w - Sign(w) * amount;
}

struct WheelFrame {
  Vector3 up;
  Vector3 top;  // suspension top (fully compressed wheel centre)
  Quaternion rotation;
};

}  // namespace

void WorldImpl::SimulateWheels(BodyState& b, float dt) {
  btRigidBody& body = *b.body;
  const Rigidbody& rb = *b.rigidbody;
  bool pushes = !b.kinematic && b.inWorld;
  if (pushes && !body.isActive()) {
    bool driven = false;
    for (WheelState* w : b.wheels) driven = driven || w->wheel->motorTorque() != 0.0f;
    if (!driven) return;  // a parked car sleeps with its wheels where they were
    body.activate(true);
  }

  int count = static_cast<int>(b.wheels.size());
  float sprung = rb.mass() / static_cast<float>(std::max(count, 1));

  // Pass 1: find the ground under every wheel.
  std::vector<WheelFrame> frames(b.wheels.size());
  int grounded = 0;
  for (size_t i = 0; i < b.wheels.size(); ++i) {
    WheelState& ws = *b.wheels[i];
    const WheelCollider& wc = *ws.wheel;
    const SceneNode& n = wc.node();
    WheelFrame& f = frames[i];
    f.rotation = n.rotation();
    f.up = f.rotation * Vector3::up();
    f.top = n.TransformPoint(wc.center());
    float r = std::max(wc.radius(), 0.01f);
    float travel = std::max(wc.suspensionDistance(), 0.0f);
    ws.sprungMass = sprung;

    btVector3 from = ToBt(f.top + f.up * r);
    btVector3 to = ToBt(f.top - f.up * (travel + r));
    btVector3 point, normal;
    float fraction = 1.0f;
    ColliderState* hitCs = nullptr;
    bool hit = WheelCast(from, to, &b, wc.owner().layer(), point, normal, fraction, hitCs);
    float below = fraction * (travel + 2.0f * r) - r;  // top to ground
    float length = below - r;                          // top to wheel centre
    if (!hit || length > travel) {
      ws.grounded = false;
      ws.suspensionLength = travel;
      ws.compression = 0.0f;
      ws.load = 0.0f;
      ws.hitCollider.reset();
      ws.hit = WheelHit{};
      continue;
    }
    ws.grounded = true;
    ws.suspensionLength = std::max(length, 0.0f);
    ws.compression = travel - ws.suspensionLength;
    ws.hit.point = FromBt(point);
    ws.hit.normal = FromBt(normal);
    ws.hitCollider = hitCs->collider;
    ++grounded;
  }

  Vector3 com = FromBt(body.getCenterOfMassPosition());
  float share = static_cast<float>(std::max(grounded, 1));

  // Pass 2: suspension and tyre forces.
  for (size_t i = 0; i < b.wheels.size(); ++i) {
    WheelState& ws = *b.wheels[i];
    const WheelCollider& wc = *ws.wheel;
    const WheelFrame& f = frames[i];
    float r = std::max(wc.radius(), 0.01f);
    float inertia = std::max(0.5f * wc.mass() * r * r, 1e-3f);
    float motor = wc.motorTorque();
    float brake = std::max(wc.brakeTorque(), 0.0f) +
                  std::max(wc.wheelDampingRate(), 0.0f) * std::fabs(ws.angularVelocity);

    if (!ws.grounded) {
      // In the air the wheel spins up under the motor and runs down under the brake.
      ws.angularVelocity += motor / inertia * dt;
      ws.angularVelocity = TowardsZero(ws.angularVelocity, brake / inertia * dt);
      ws.slipping = false;
    } else {
      Vector3 point = ws.hit.point;
      Vector3 normal = ws.hit.normal;
      Vector3 steered =
          f.rotation * (Quaternion::AngleAxis(wc.steerAngle(), Vector3::up()) * Vector3::forward());
      Vector3 fwd = Vector3::ProjectOnPlane(steered, normal).normalized();
      if (fwd == Vector3::zero()) fwd = Vector3::Cross(f.rotation * Vector3::right(), normal).normalized();
      Vector3 side = Vector3::Cross(normal, fwd).normalized();

      Vector3 v = FromBt(body.getVelocityInLocalPoint(ToBt(point - com)));
      ColliderState* ground = ws.hitCollider ? StateOf(*ws.hitCollider) : nullptr;
      BodyState* groundBody = ground ? ground->body : nullptr;
      if (groundBody && groundBody->body)
        v -= FromBt(groundBody->body->getVelocityInLocalPoint(ToBt(point) -
                                                              groundBody->body->getCenterOfMassPosition()));

      float load = 0.0f;
      // Compression speed: how fast the top closes on the ground plane, measured
      // along the suspension (sliding sideways over flat ground compresses nothing,
      // however the car leans).
      float speedIn = -Vector3::Dot(v, normal) / std::max(Vector3::Dot(f.up, normal), 0.2f);
      if (pushes) {
        const JointSpring& spring = wc.suspensionSpring();
        float travel = std::max(wc.suspensionDistance(), 0.0f);
        float gUp = std::max(0.0f, -Vector3::Dot(mGravity, f.up));
        float rest = Mathf::Clamp01(spring.targetPosition) * travel;
        // A spring too stiff for its load at this step would ring itself apart: cap its rate.
        float stiffness = std::min(std::max(spring.spring, 0.0f), kMaxSpringRate * sprung / (dt * dt));
        float springForce = sprung * gUp + stiffness * (ws.compression - rest);
        float damperForce = std::max(spring.damper, 0.0f) * speedIn;
        float damperCap = sprung * std::fabs(speedIn) / dt;
        damperForce = Mathf::Clamp(damperForce, -damperCap, damperCap);
        load = std::max(0.0f, springForce + damperForce);
      }
      ws.load = load;

      float vLong = Vector3::Dot(v, fwd);
      float vLat = Vector3::Dot(v, side);
      const WheelFrictionCurve& ff = wc.forwardFriction();
      const WheelFrictionCurve& sf = wc.sidewaysFriction();
      float gripX = load * std::max(ff.extremumValue, ff.asymptoteValue) * std::max(ff.stiffness, 0.0f);
      float gripY = load * std::max(sf.extremumValue, sf.asymptoteValue) * std::max(sf.stiffness, 0.0f);

      float fx = 0.0f, fy = 0.0f, slipX = 0.0f;
      float slipY = std::atan2(vLat, std::max(std::fabs(vLong), 0.1f));
      if (!pushes) {
        ws.angularVelocity = vLong / r;
      } else {
        float denomLong = std::max(body.computeImpulseDenominator(ToBt(point), ToBt(fwd)), 1e-9f);
        float denomLat = std::max(body.computeImpulseDenominator(ToBt(point), ToBt(side)), 1e-9f);
        float massLong = 1.0f / (denomLong * share);
        float massLat = 1.0f / (denomLat * share);

        // Longitudinal.
        if (!ws.slipping) {
          float drive = motor / r;
          float afterDrive = vLong + drive * dt / massLong;
          float stop = std::fabs(afterDrive) * massLong / dt;
          fx = drive - Sign(afterDrive) * std::min(brake / r, stop);
          if (std::fabs(fx) <= gripX) {
            ws.angularVelocity = (vLong + fx * dt / massLong) / r;
            float peak = load * std::max(ff.extremumValue, 1e-6f) * std::max(ff.stiffness, 1e-6f);
            slipX = load > 0.0f ? Mathf::Clamp(fx / peak, -1.0f, 1.0f) * ff.extremumSlip : 0.0f;
          } else {
            // Past the grip: the wheel spins up (or locks) from here.
            fx = Sign(fx) * gripX;
            float roll = vLong / r;
            float w = roll + (motor - fx * r) / inertia * dt;
            float brakeStep = std::max(wc.brakeTorque(), 0.0f) / inertia * dt;
            ws.angularVelocity = (Sign(w) == Sign(roll) || roll == 0.0f) ? TowardsZero(w, brakeStep) : 0.0f;
            ws.slipping = true;
            slipX = (ws.angularVelocity * r - vLong) / std::max(std::fabs(vLong), kSlipSpeedFloor);
          }
        } else {
          float denom = std::max(std::fabs(vLong), kSlipSpeedFloor);
          float slip = (ws.angularVelocity * r - vLong) / denom;
          fx = Sign(slip) * ff.Evaluate(slip) * load * std::max(ff.stiffness, 0.0f);
          float w = ws.angularVelocity + (motor - fx * r) / inertia * dt;
          w = TowardsZero(w, std::max(wc.brakeTorque(), 0.0f) / inertia * dt);
          ws.angularVelocity = w;
          float after = (w * r - vLong) / denom;
          if (std::fabs(after) < ff.extremumSlip || after * slip < 0.0f) ws.slipping = false;
          slipX = slip;
        }

        // Sideways: grip against the slip angle, never more than stops the slide.
        fy = -Sign(slipY) * sf.Evaluate(slipY) * load * std::max(sf.stiffness, 0.0f);
        float latCap = std::fabs(vLat) * massLat / dt;
        fy = Mathf::Clamp(fy, -latCap, latCap);

        // One tyre, one grip budget for both directions.
        if (gripX > 0.0f && gripY > 0.0f) {
          float k = (fx / gripX) * (fx / gripX) + (fy / gripY) * (fy / gripY);
          if (k > 1.0f) {
            float s = 1.0f / std::sqrt(k);
            fx *= s;
            fy *= s;
          }
        } else {
          if (gripX <= 0.0f) fx = 0.0f;
          if (gripY <= 0.0f) fy = 0.0f;
        }

        Vector3 force = f.up * load + fwd * fx + side * fy;
        Vector3 at = point + f.up * wc.forceAppPointDistance();
        body.applyForce(ToBt(force), ToBt(at - com));
        if (groundBody && groundBody->body && !groundBody->kinematic && groundBody->inWorld) {
          btRigidBody& other = *groundBody->body;
          other.applyForce(ToBt(-force), ToBt(point) - other.getCenterOfMassPosition());
          other.activate(true);
        }
      }

      ws.hit.forwardDir = fwd;
      ws.hit.sidewaysDir = side;
      ws.hit.force = load;
      ws.hit.forwardSlip = slipX;
      ws.hit.sidewaysSlip = slipY;
    }

    ws.angularVelocity = Mathf::Clamp(ws.angularVelocity, -kMaxWheelSpin, kMaxWheelSpin);
    ws.spinDegrees = std::fmod(ws.spinDegrees + ws.angularVelocity * dt * Mathf::Rad2Deg, 360.0f);
    if (ws.spinDegrees < 0.0f) ws.spinDegrees += 360.0f;
  }
}

}  // namespace pc::physics_internal
