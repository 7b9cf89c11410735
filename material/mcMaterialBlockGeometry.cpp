// The geometric questions and changes of a material block.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/geometry/geVector3.h"
#include "foundation/geometry/geVector4.h"
#include "foundation/parameters/utParameter.h"
#include "foundation/parameters/utParameterList.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialLengths.h"
#include "material/mcMaterialModes.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The raster has at least this many cells, whatever the budget.
constexpr std::int32_t kMinimumRasterCells = 50000;
constexpr std::int32_t kMaximumRasterBorder = 100;

}  // namespace

// Follows the block's own Z origin. By the mode ranges, a thickness of 10 puts the surface at 0
// for Top, 5 for Middle and 10 for Bottom.
double mcMaterialBlock::GetSurfaceZ() const { return TopFaceZ(zOrigin_, GetThickness()); }

// A side that FindSide does not find is answered with the block's Z origin, so an unknown
// identifier is not an error here.
double mcMaterialBlock::GetSurfaceZ(const utUuid& sideId) const {
  const mcMaterialSideData* side = FindSide(sideId);
  return TopFaceZ(side ? side->GetZOrigin() : zOrigin_, GetThickness());
}

double mcMaterialBlock::GetBottomZ() const { return GetSurfaceZ() - GetThickness(); }

double mcMaterialBlock::GetBottomZ(const utUuid& sideId) const {
  return GetSurfaceZ(sideId) - GetThickness();
}

double mcMaterialBlock::GetZAboveSurface(double height) const { return GetSurfaceZ() + height; }

double mcMaterialBlock::GetZAboveSurface(const utUuid& sideId, double height) const {
  // The mode comes from GetSideZOrigin, whereas GetSurfaceZ(sideId) does its own lookup and
  // fallback; a change to one does not reach the other.
  return TopFaceZ(GetSideZOrigin(sideId), GetThickness()) + height;
}

// A positive depth goes down into the material: with Bottom and a thickness of 10, a depth of 3
// gives z = 7.
double mcMaterialBlock::GetZBelowSurface(double depth) const { return GetSurfaceZ() - depth; }

double mcMaterialBlock::GetZBelowSurface(const utUuid& sideId, double depth) const {
  return TopFaceZ(GetSideZOrigin(sideId), GetThickness()) - depth;
}

double mcMaterialBlock::GetZAtDepth(double depth) const { return GetZBelowSurface(depth); }

double mcMaterialBlock::GetZAtDepth(const utUuid& sideId, double depth) const {
  return GetZBelowSurface(sideId, depth);
}

// A nil identifier stands for the active side. Without a matching side the box is returned with
// the z range it has; the work is done on a copy, so block_ stays as it is.
geBox3 mcMaterialBlock::GetSideBlock(const utUuid& sideId) const {
  geBox3 box = block_;
  if (const mcMaterialSideData* side = FindSide(sideId.IsNil() ? activeSide_ : sideId)) {
    PlaceZRange(box, side->GetZOrigin(), GetThickness());
  }
  return box;
}

gePoint3 mcMaterialBlock::GetSideBlockMin(const utUuid& sideId) const {
  geBox3 box = block_;
  PlaceZRange(box, GetSideZOrigin(sideId), GetThickness());
  return box.GetMin();
}

gePoint2 mcMaterialBlock::GetXYOriginPoint() const {
  if (!block_.IsValid()) return gePoint2();
  return GetOriginFromCorner(GetWidth(), GetHeight(), {block_.GetMinX(), block_.GetMinY()});
}

// Passes the present size, thickness and Z origin back through SetBlock, so just the XY origin
// mode and its point change. An invalid box has no size to keep and is refused.
bool mcMaterialBlock::SetXYOrigin(std::int32_t mode, const gePoint2& point) {
  if (!block_.IsValid()) return false;
  return SetBlock(inMM_, GetWidth(), GetHeight(), GetThickness(), mode, point, zOrigin_);
}

bool mcMaterialBlock::SetThickness(double thickness) {
  if (!IsUsableSize(thickness) || !block_.IsValid() || IsRotaryWithoutData()) return false;
  const mcMaterialSideData* active = FindSide(activeSide_);
  // The active side decides which face stays in place. Going from 10 to 6 thick, Top gives z from
  // -6 to 0 and Bottom gives z from 0 to 6.
  PlaceZRange(block_, active ? active->GetZOrigin() : zOrigin_, thickness);
  EmitChanged();
  return true;
}

void mcMaterialBlock::ClearBlock() {
  block_.Reset();
  EmitChanged();
}

void mcMaterialBlock::SetInMM(bool inMM, bool convert) {
  if (inMM == inMM_) return;
  // Without conversion the numbers keep their values and change their meaning, so 10 inches become
  // 10 millimetres, and no change is signalled from here. With conversion they become 254
  // millimetres.
  if (!convert) {
    inMM_ = inMM;
    return;
  }
  const auto converted = [inMM](double length) { return mcConvertLength(length, inMM); };
  // SetBlock's emission and the final one are folded into one, sent when everything converted.
  const EmitScope scope(this, ChangedSignal, static_cast<const mcMaterialBlock*>(this));
  if (block_.IsValid()) {
    const double width = converted(GetWidth());
    const double height = converted(GetHeight());
    const gePoint2 corner(converted(block_.GetMinX()), converted(block_.GetMinY()));
    // The box scales about the job's XY origin; a refused size changes nothing at all.
    if (!SetBlock(inMM, width, height, converted(GetThickness()), xyOrigin_,
                  GetOriginFromCorner(width, height, corner), zOrigin_)) {
      return;
    }
  }
  // Reached with a box that SetBlock accepted or with no valid box at all. Sides and rotary
  // lengths are converted after that decision, so a refusal cannot leave them in a different unit
  // from the box.
  inMM_ = inMM;
  for (const auto& side : sides_) side->ConvertLimitPlane(inMM);
  rotary_.SetLength(converted(rotary_.GetLength()));
  rotary_.SetDiameter(converted(rotary_.GetDiameter()));
  EmitChanged();
}

// The box is the cylinder's surface laid flat: the length along the axis, the circumference across
// it and the radius as thickness. A diameter of 10 with a length of 48 along X gives 48 x 31.416 x
// 5. An unusable diameter also invalidates the rotary data, while a refused box puts the previous
// diameter back.
bool mcMaterialBlock::SetRotaryDiameter(double diameter) {
  if (!IsUsableSize(diameter)) {
    rotary_.Invalidate();
    return false;
  }
  if (!block_.IsValid()) return false;
  const double circumference = diameter * kPi;
  const bool alongX = rotary_.GetOrientation() == mcRotaryOrientation::AlongX;
  const double width = alongX ? rotary_.GetLength() : circumference;
  const double height = alongX ? circumference : rotary_.GetLength();
  // Set first, so that the change signal sees it; taken back when the box is refused.
  const double previous = rotary_.GetDiameter();
  rotary_.SetDiameter(diameter);
  if (SetBlock(inMM_, width, height, diameter / 2, xyOrigin_, GetXYOriginPoint(), zOrigin_)) {
    return true;
  }
  rotary_.SetDiameter(previous);
  return false;
}

// Works on a block whose archive was older than version 8 and so held no rotary record; Load sets
// rotaryMissing_ for those. All three parameters must be present with the expected type, but just
// the axis direction is used, the other two serving as evidence of a wrapped job.
void mcMaterialBlock::ApplyWrappedRotaryProperties(const utParameterList& parameters) {
  if (!rotaryMissing_) return;
  const utParameterList::Position alongXAxis =
      parameters.FindParameter(L"luaWrappedCylinderAlongXAxis", utParameter::kBool);
  if (!alongXAxis || !parameters.FindParameter(L"luaWrappingIsSpiral", utParameter::kBool) ||
      !parameters.FindParameter(L"luaWrappedNumRevolutions", utParameter::kDouble)) {
    return;
  }
  const bool alongX = parameters.GetAt(alongXAxis)->GetBool();
  // The box's thickness is the cylinder's radius, so a thickness of 4 means a diameter of 8 and a
  // circumference of about 25.13.
  const double diameter = 2 * GetThickness();
  const double length = alongX ? GetWidth() : GetHeight();
  // Taken before SetBlock replaces the box, because the point is worked out from the present
  // corner and size.
  const gePoint2 origin = GetXYOriginPoint();
  const EmitScope scope(this, ChangedSignal, static_cast<const mcMaterialBlock*>(this));
  // Set in both branches below: a block without a positive length or thickness still becomes a
  // rotary job, with its rotary data invalidated.
  jobType_ = mcJobType::Rotary;
  if (length > 0 && diameter > 0) {
    rotary_.SetLength(length);
    rotary_.SetDiameter(diameter);
    rotary_.SetOrientation(alongX ? mcRotaryOrientation::AlongX : mcRotaryOrientation::AlongY);
    rotary_.Validate();
    const double circumference = diameter * kPi;
    SetBlock(inMM_, alongX ? length : circumference, alongX ? circumference : length, diameter / 2,
             xyOrigin_, origin, zOrigin_);
  } else {
    rotary_.Invalidate();
  }
  EmitChanged();
}

// A valid box passed in is used as the area; otherwise the side's block is. The box and both
// counts are written at the very end, so a false return leaves the caller's values untouched.
bool mcMaterialBlock::GetRasterGrid(std::int32_t budget, std::int32_t border, std::int32_t& cellsX,
                                    std::int32_t& cellsY, geBox3& box, const utUuid& sideId) const {
  if (budget < 1) return false;
  geBox3 grid = box.IsValid() ? box : GetSideBlock(sideId);
  if (!grid.IsValid()) return false;
  const double width = grid.GetWidth();
  const double height = grid.GetHeight();
  if (!IsUsableSize(width) || !IsUsableSize(height)) return false;
  const double cells = std::max(budget, kMinimumRasterCells);
  // Square cells whose number comes close to the budget. For 100 x 50 and a budget of 1000, raised
  // to 50000, the cell is 100 / sqrt(50000 / 0.5) = 0.316, which gives 316 x 158 cells before the
  // border.
  const double cell = width / std::sqrt(cells / (height / width));
  if (!IsUsableSize(cell)) return false;
  const std::int32_t borderCells = std::clamp(border, 0, kMaximumRasterBorder);
  const double across = std::trunc(width / cell + 0.5) + 2.0 * borderCells;
  const double up = std::trunc(height / cell + 0.5) + 2.0 * borderCells;
  constexpr double kLargestCount = std::numeric_limits<std::int32_t>::max();
  // The counts are kept as doubles up to here because casting a value beyond the int32 range is
  // undefined. The negated form refuses NaN as well.
  if (!(across <= kLargestCount) || !(up <= kLargestCount)) return false;
  const double margin = borderCells * cell;
  // The box grows by the same border that the counts include, so cells and area still match: 2
  // border cells of 0.316 add 0.632 on each side. The z range is not widened.
  grid.Inflate(margin, margin, 0.0);
  box = grid;
  cellsX = static_cast<std::int32_t>(across);
  cellsY = static_cast<std::int32_t>(up);
  return true;
}

geMatrix3 mcMaterialBlock::GetSideFlipTransform(const geMatrix3& transform) const {
  const gePoint2 centre = block_.IsValid() ? gePoint2((block_.GetMinX() + block_.GetMaxX()) / 2,
                                                      (block_.GetMinY() + block_.GetMaxY()) / 2)
                                           : gePoint2();
  return BuildSideFlipTransform(transform, jobSideFlipTransform_, centre);
}

// Combines the given transform with a half turn; a flip other than AboutY turns about X. The
// translations on either side make the turn act about the centre instead of zero: with an identity
// transform, AboutX and centre (50, 25), the point (10, 5) goes to (10, 45).
geMatrix4 mcMaterialBlock::BuildSideFlipTransform(geMatrix4 transform, std::int32_t flip,
                                                  const gePoint2& centre) {
  const geVector3 axis =
      flip == mcSideFlip::AboutY ? geVector3(0.0, 1.0, 0.0) : geVector3(1.0, 0.0, 0.0);
  geMatrix4 result = transform.multiply(geMatrix4::rotation(axis, 180.0));
  if (centre.IsValid()) {
    result = geMatrix4::translation({centre.x, centre.y, 0.0})
                 .multiply(result)
                 .multiply(geMatrix4::translation({-centre.x, -centre.y, 0.0}));
  }
  return result;
}

// Handles a plane transform by lifting it into space, where the half turn exists, and dropping z
// again; in the plane the turn becomes a mirroring. The last row of the input is not read and is
// taken to be 0, 0, 1.
geMatrix3 mcMaterialBlock::BuildSideFlipTransform(geMatrix3 transform, std::int32_t flip,
                                                  const gePoint2& centre) {
  const geVector3& top = transform.Row(0);
  const geVector3& middle = transform.Row(1);
  // The plane's translation sits in the third column and has to move to the fourth, since the
  // third now belongs to z.
  const geMatrix4 lifted({top.x, top.y, 0.0, top.z}, {middle.x, middle.y, 0.0, middle.z},
                         {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0});
  const geMatrix4 r = BuildSideFlipTransform(lifted, flip, centre);
  return {
      {r.Row(0).x, r.Row(0).y, r.Row(0).w}, {r.Row(1).x, r.Row(1).y, r.Row(1).w}, {0.0, 0.0, 1.0}};
}
