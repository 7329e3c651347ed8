/*
 * Creates the scene objects of a baked network and, alongside them, the traffic records that refer
 * to them. The first pass keeps the baked order of roads and lanes, so their indices remain the
 * ids that joints use. Joints become scene references only in a second pass, because a joint may
 * name a lane that is created later.
 */
#include "traffic/LaneNetworkBuilder.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace pc {

MapTrafficData LaneNetworkBuilder::Build(Scene& scene, const BakedTrafficMap& traffic, SceneNode* parent) {
  MapTrafficData data;
  data.RoadData.reserve(traffic.RoadData.size());
  for (size_t r = 0; r < traffic.RoadData.size(); ++r) {
    const BakedRoad& baked = traffic.RoadData[r];
    SceneObject& roadObj = scene.CreateObject(baked.name, parent);
    TrafficRoadData road;
    road.RoadObj = roadObj;
    road.IntersectionID = baked.IntersectionID;
    road.Lanes.reserve(baked.Lanes.size());
    for (const BakedLane& bakedLane : baked.Lanes) {
      SceneObject& start = scene.CreateObject(bakedLane.name, &roadObj.node());
      // Placed before its children exist, so this move cannot carry them along.
      start.node().SetPosition(bakedLane.CachedPoints[0]);
      SceneObject& end = scene.CreateObject("End", &start.node());
      end.node().SetPosition(bakedLane.CachedPoints[3]);

      LaneBezierHandler& curve = start.AddComponent<LaneBezierHandler>();
      curve.IsStartPoint = true;
      curve.EndPoint = end;
      // The count has to stay within 0..2: a third control point would read the end point, a
      // fourth would run past the array. The number of entries added here also decides the curve's
      // shape.
      for (int i = 0; i < bakedLane.ControlPointCount; ++i) {
        SceneObject& point = scene.CreateObject("Bezier " + std::to_string(i), &start.node());
        point.node().SetPosition(bakedLane.CachedPoints[static_cast<size_t>(1 + i)]);
        curve.BezierPoints.emplace_back(point);
      }
      curve.IsIntersection = bakedLane.IsIntersection;
      curve.WaitForClearIntersection = bakedLane.WaitForClearIntersection;
      curve.DontWaitForThisLane = bakedLane.DontWaitForThisLane;
      // A length above 0 makes GetLength return the baked value without measuring.
      curve.CachedLength = bakedLane.CachedLength;
      curve.CachedPoints = bakedLane.CachedPoints;
      curve.CachedDir = bakedLane.CachedDir;

      TrafficLaneData lane;
      lane.StartLane = start;
      lane.EndLane = end;
      lane.Bezier = curve;
      // The id comes from the road's place in the list; the baked lane's own RoadID is not read.
      lane.RoadID = static_cast<int32_t>(r);
      lane.WaitForClearIntersection = bakedLane.WaitForClearIntersection;
      lane.DontWaitForThisLane = bakedLane.DontWaitForThisLane;
      lane.JointLanes = bakedLane.JointLanes;
      lane.JointLaneCount = static_cast<int32_t>(lane.JointLanes.size());
      road.Lanes.push_back(std::move(lane));
    }
    // Counted before the move below, after which road.Lanes can no longer be relied on.
    road.LaneCount = static_cast<int32_t>(road.Lanes.size());
    data.RoadData.push_back(std::move(road));
  }
  data.RoadCount = static_cast<int32_t>(data.RoadData.size());

  // The curves' authoring links: the start nodes of the lanes that follow.
  for (auto& road : data.RoadData)
    for (auto& lane : road.Lanes)
      for (const JointLaneData& joint : lane.JointLanes) {
        // The indices are used unchecked, so each joint must name an existing road and lane.
        // RoadData and Lanes no longer grow in this pass, which keeps the reference valid.
        const auto& next =
            data.RoadData[static_cast<size_t>(joint.RoadID)].Lanes[static_cast<size_t>(joint.LaneID)];
        lane.Bezier->JointLanes.push_back(next.StartLane);
      }
  return data;
}

}  // namespace pc
