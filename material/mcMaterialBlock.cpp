/*
 * Places a stock box from a size, an origin point and two origin modes, and keeps its Z origin in
 * step with a list of per-side data. The Z origin flows both ways: SetBlock, and CopyFrom without
 * sides, push the block's value to the sides, while SyncZOriginFromActiveSide pulls the active
 * side's value back and moves the box to suit. Modes are therefore stored before the steps that
 * read them, and signals go out after the state they announce. Comparison and copying treat sides
 * by identifier, with separate handling for nil ones.
 */
#include "material/mcMaterialBlock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "material/mcMaterialLengths.h"
#include "material/mcMaterialModes.h"

namespace {

// The box's minimum corner for a given origin point. For Centre, a 10 x 4 box with its origin at
// (0, 0) has its corner at (-5, -2). A mode without a case uses the corner itself as origin.
gePoint2 CornerFromOrigin(std::int32_t xyOriginMode, double width, double height,
                          const gePoint2& origin) {
  switch (xyOriginMode) {
    case mcXYOrigin::BottomRight:
      return {origin.x - width, origin.y};
    case mcXYOrigin::TopRight:
      return {origin.x - width, origin.y - height};
    case mcXYOrigin::TopLeft:
      return {origin.x, origin.y - height};
    case mcXYOrigin::Centre:
      return {origin.x - width / 2, origin.y - height / 2};
    default:
      return origin;
  }
}

// Undoes CornerFromOrigin case by case, so a change to one needs the same change in the other: for
// Centre, 10 x 4 and corner (-5, -2) give (0, 0) again.
gePoint2 OriginFromCorner(std::int32_t xyOriginMode, double width, double height,
                          const gePoint2& corner) {
  switch (xyOriginMode) {
    case mcXYOrigin::BottomRight:
      return {corner.x + width, corner.y};
    case mcXYOrigin::TopRight:
      return {corner.x + width, corner.y + height};
    case mcXYOrigin::TopLeft:
      return {corner.x, corner.y + height};
    case mcXYOrigin::Centre:
      return {corner.x + width / 2, corner.y + height / 2};
    default:
      return corner;
  }
}

// The box with new z bounds; an empty box stays empty.
void SetZRange(geBox3& box, double zmin, double zmax) {
  // Without this, expanding by the unset bounds of an empty box could turn it into one that has
  // extents.
  if (!box.IsValid()) return;
  const gePoint3 min = box.GetMin();
  const gePoint3 max = box.GetMax();
  // Expand only grows a box, so the old range must go first: moving z from 0..10 to -10..0 would
  // otherwise give -10..10.
  box.Reset();
  box.Expand(min.x, min.y, zmin);
  box.Expand(max.x, max.y, zmax);
}

}  // namespace

const cb::SignalID mcMaterialBlock::ChangedSignal;

mcMaterialBlock::mcMaterialBlock() { EmitChanged(); }

mcMaterialBlock::~mcMaterialBlock() = default;

bool mcMaterialBlock::IsUsableSize(double size) { return std::isfinite(size) && size > 0.0; }

// Z zero lies on the face that the mode names. A thickness of 10 gives 5 for Middle, 10 for Bottom
// and 0 otherwise, so the box spans -5..5, 0..10 or -10..0.
double mcMaterialBlock::TopFaceZ(std::int32_t zOriginMode, double thickness) {
  switch (zOriginMode) {
    case mcZOrigin::Middle:
      return thickness / 2;
    case mcZOrigin::Bottom:
      return thickness;
    default:
      return 0.0;
  }
}

void mcMaterialBlock::EmitChanged() const { Emit<const mcMaterialBlock*>(ChangedSignal, this); }

void mcMaterialBlock::SetSingleSided() {
  jobType_ = mcJobType::SingleSided;
  rotary_.Invalidate();
}

void mcMaterialBlock::SetDoubleSided() {
  jobType_ = mcJobType::DoubleSided;
  rotary_.Invalidate();
}

bool mcMaterialBlock::SetDoubleSided(std::int32_t flip) {
  // Checked first, because SetDoubleSided() drops the rotary data at once.
  if (!mcSideFlip::IsValid(flip)) return false;
  SetDoubleSided();
  jobSideFlipTransform_ = flip;
  return true;
}

void mcMaterialBlock::SetRotary() { jobType_ = mcJobType::Rotary; }

bool mcMaterialBlock::IsRotaryWithoutData() const {
  return jobType_ == mcJobType::Rotary && !rotary_.HasData();
}

bool mcMaterialBlock::SetBlock(bool inMM, double width, double height, double thickness,
                               std::int32_t xyOriginMode, const gePoint2& originPoint,
                               std::int32_t zOriginMode) {
  // Every argument is checked before the first member changes, which is what leaves a refused
  // block untouched.
  if (!IsUsableSize(width) || !IsUsableSize(height) || !IsUsableSize(thickness) ||
      !originPoint.IsValidAndFinite() || !mcXYOrigin::IsValid(xyOriginMode) ||
      !mcZOrigin::IsValid(zOriginMode)) {
    return false;
  }
  // Compared before zOrigin_ is overwritten. With an unchanged mode, sides that have a Z origin of
  // their own keep it.
  const bool zOriginChanged = zOriginMode != zOrigin_;
  inMM_ = inMM;
  zOrigin_ = zOriginMode;
  xyOrigin_ = xyOriginMode;
  const double zmax = TopFaceZ(zOrigin_, thickness);
  // Reads xyOrigin_, so the new mode must be stored by now. For 10 x 4 x 2, Centre, Bottom and
  // origin (0, 0), the box runs from (-5, -2, 0) to (5, 2, 2).
  const gePoint2 corner = GetCornerFromOrigin(width, height, originPoint);
  block_.Reset();
  block_.Expand(corner.x, corner.y, zmax - thickness);
  block_.Expand(corner.x + width, corner.y + height, zmax);
  if (zOriginChanged) SetSidesZOrigin();
  EmitChanged();
  return true;
}

gePoint2 mcMaterialBlock::GetCornerFromOrigin(double width, double height,
                                              const gePoint2& originPoint) const {
  return CornerFromOrigin(xyOrigin_, width, height, originPoint);
}

gePoint2 mcMaterialBlock::GetOriginFromCorner(double width, double height,
                                              const gePoint2& corner) const {
  return OriginFromCorner(xyOrigin_, width, height, corner);
}

void mcMaterialBlock::PlaceZRange(geBox3& box, std::int32_t zOriginMode, double thickness) {
  if (!mcZOrigin::IsValid(zOriginMode)) return;
  const double zmax = TopFaceZ(zOriginMode, thickness);
  SetZRange(box, zmax - thickness, zmax);
}

// The pointer does not own the side; UpdateSides or CopyFrom can drop the side it points to.
mcMaterialSideData* mcMaterialBlock::FindSide(const utUuid& id) const {
  // The list may hold sides with nil identifiers, which must not be found this way.
  if (id.IsNil()) return nullptr;
  for (const auto& side : sides_) {
    if (side->GetId() == id) return side.get();
  }
  return nullptr;
}

std::int32_t mcMaterialBlock::GetSideZOrigin(const utUuid& id) const {
  const mcMaterialSideData* side = FindSide(id.IsNil() ? activeSide_ : id);
  return side ? side->GetZOrigin() : zOrigin_;
}

void mcMaterialBlock::AddSide(const utUuid& id) {
  activeSide_ = id;
  // FindSide finds nothing for a nil identifier, so nil sides need a search of their own, or each
  // call would append another.
  const bool exists = id.IsNil()
                          ? std::any_of(sides_.begin(), sides_.end(),
                                        [](const auto& side) { return side->GetId().IsNil(); })
                          : FindSide(id) != nullptr;
  if (!exists) {
    sides_.push_back(std::make_shared<mcMaterialSideData>(id));
    sides_.back()->SetZOriginFromBlock(*this);
  }
  // For a side that was there already, the block takes over that side's Z origin and the box moves
  // with it.
  SyncZOriginFromActiveSide();
}

// Filters the old sides, then appends what is missing. Sides A, nil, nil, B with ids B, nil, C
// become nil, B, C: survivors keep their old relative order and new sides follow.
void mcMaterialBlock::UpdateSides(const utUuid& activeId, const std::vector<utUuid>& ids) {
  activeSide_ = activeId;
  const auto listed = [&ids](const utUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // The first nil-identifier sides stand for the nil entries, one each; the rest go.
  const auto nilEntries = static_cast<std::size_t>(
      std::count_if(ids.begin(), ids.end(), [](const utUuid& id) { return id.IsNil(); }));
  std::size_t nilSides = 0;
  Sides kept;
  for (auto& side : sides_) {
    const bool keep = side->GetId().IsNil() ? nilSides < nilEntries : listed(side->GetId());
    if (!keep) continue;
    if (side->GetId().IsNil()) ++nilSides;
    // Leaves a null pointer behind in sides_, so nothing may search that list until kept replaces
    // it.
    kept.push_back(std::move(side));
  }
  sides_ = std::move(kept);
  std::size_t nilSeen = 0;
  for (const utUuid& id : ids) {
    // The first nilSides nil entries are met by kept sides; with one kept and two listed, the
    // second gives 2 <= 1 and appends a side. A repeated identifier finds the side appended for
    // its first entry.
    const bool exists = id.IsNil() ? ++nilSeen <= nilSides : FindSide(id) != nullptr;
    if (exists) continue;
    sides_.push_back(std::make_shared<mcMaterialSideData>(id));
    sides_.back()->SetZOriginFromBlock(*this);
  }
  SyncZOriginFromActiveSide();
}

void mcMaterialBlock::SetSides(std::vector<utUuid> ids, const utUuid& activeId) {
  UpdateSides(activeId, ids);
}

void mcMaterialBlock::SyncZOriginFromActiveSide() {
  if (const mcMaterialSideData* side = FindSide(activeSide_)) zOrigin_ = side->GetZOrigin();
  // The thickness comes from the box itself, so only its position changes: z 0..2 becomes -1..1
  // when the active side says Middle.
  PlaceZRange(block_, zOrigin_, GetThickness());
}

void mcMaterialBlock::SetSidesZOrigin() {
  for (const auto& side : sides_) side->SetZOriginFromBlock(*this);
}

bool mcMaterialBlock::SetSideZOrigin(const utUuid& id, std::int32_t mode) {
  mcMaterialSideData* side = FindSide(id.IsNil() ? activeSide_ : id);
  if (side == nullptr || !side->SetZOrigin(mode)) return false;
  // Only the active side's mode reaches the block here; a change to another side is still
  // announced.
  SyncZOriginFromActiveSide();
  EmitChanged();
  return true;
}

bool mcMaterialBlock::SetActiveSideZOrigin(std::int32_t mode) {
  // The result of the side's own check is not used below, and there may be no active side to make
  // it.
  if (!mcZOrigin::IsValid(mode)) return false;
  if (mcMaterialSideData* side = FindSide(activeSide_)) side->SetZOrigin(mode);
  SyncZOriginFromActiveSide();
  EmitChanged();
  return true;
}

void mcMaterialBlock::RotateSideData() {
  if (sides_.empty()) return;
  mcMaterialSideData& first = *sides_.front();
  // The first side serves as the carrier. Data a, b, c becomes b, a, c and then c, a, b; the first
  // pass swaps the side with itself.
  for (const auto& side : sides_) first.SwapData(*side);
  EmitChanged();
}

bool mcMaterialBlock::SidesAlike() const {
  // front() is reached only from inside the predicate, which never runs for an empty list.
  return std::all_of(sides_.begin(), sides_.end(),
                     [this](const auto& side) { return side->HasSameData(*sides_.front()); });
}

// The index must be valid in both lists; SidesEqual compares the sizes before it calls this. Named
// sides may stand at different positions, nil ones may not.
bool mcMaterialBlock::HasMatchingSide(const mcMaterialBlock& other, std::size_t index) const {
  const mcMaterialSideData& side = *sides_[index];
  const mcMaterialSideData* match = nullptr;
  if (!side.GetId().IsNil()) {
    match = other.FindSide(side.GetId());
  } else if (other.sides_[index]->GetId().IsNil()) {
    match = other.sides_[index].get();
  }
  return match != nullptr && side.HasSameData(*match);
}

bool mcMaterialBlock::SidesEqual(const mcMaterialBlock& other) const {
  if (sides_.size() != other.sides_.size() || activeSide_ != other.activeSide_ ||
      zOrigin_ != other.zOrigin_ || !mcApproxEqual(GetThickness(), other.GetThickness())) {
    return false;
  }
  for (std::size_t i = 0; i < sides_.size(); ++i) {
    if (!HasMatchingSide(other, i)) return false;
  }
  return true;
}

// A nil identifier gives 0.0 here; unlike GetSideZOrigin, it does not stand for the active side.
double mcMaterialBlock::GetSideLimitPlane(const utUuid& id) const {
  const mcMaterialSideData* side = FindSide(id);
  return side ? side->GetLimitPlane() : 0.0;
}

bool mcMaterialBlock::GetSideUseLimitPlane(const utUuid& id) const {
  const mcMaterialSideData* side = FindSide(id);
  return side && side->GetUseLimitPlane();
}

mcMaterialSideData* mcMaterialBlock::SetSideLimitPlane(const utUuid& id, double limitPlane) {
  mcMaterialSideData* side = FindSide(id);
  if (side) side->SetLimitPlane(limitPlane);
  return side;
}

mcMaterialSideData* mcMaterialBlock::SetSideUseLimitPlane(const utUuid& id, bool use) {
  mcMaterialSideData* side = FindSide(id);
  if (side) side->SetUseLimitPlane(use);
  return side;
}

void mcMaterialBlock::CopyFrom(const mcMaterialBlock& other, bool withSides) {
  inMM_ = other.inMM_;
  zOrigin_ = other.zOrigin_;
  block_ = other.block_;
  xyOrigin_ = other.xyOrigin_;
  if (withSides) {
    activeSide_ = other.activeSide_;
    Sides copies;
    for (const auto& side : other.sides_) {
      // New side objects, so that later edits to one block's sides do not reach the other. The
      // list is built apart before it replaces sides_.
      copies.push_back(std::make_shared<mcMaterialSideData>(*side));
    }
    sides_ = std::move(copies);
  } else {
    // Needs the copied zOrigin_ from above; the block's own sides and active side stay.
    SetSidesZOrigin();
  }
  EmitChanged();
}

void mcMaterialBlock::Assign(const mcMaterialBlock& other, bool withSides) {
  // The emissions inside are only marked; the scope sends one when it closes.
  const EmitScope scope(this, ChangedSignal, static_cast<const mcMaterialBlock*>(this));
  // Signals before the job type, flip and rotary record are copied; only the open scope keeps
  // subscribers from seeing that halfway state.
  CopyFrom(other, withSides);
  jobType_ = other.jobType_;
  jobSideFlipTransform_ = other.jobSideFlipTransform_;
  rotary_ = other.rotary_;
  EmitChanged();
}

bool mcMaterialBlock::IsSameAs(const mcMaterialBlock& other, bool deep) const {
  if (inMM_ != other.inMM_ || !mcApproxEqual(GetWidth(), other.GetWidth()) ||
      !mcApproxEqual(GetHeight(), other.GetHeight()) || xyOrigin_ != other.xyOrigin_ ||
      jobType_ != other.jobType_ || jobSideFlipTransform_ != other.jobSideFlipTransform_) {
    return false;
  }
  // Thickness and Z origin are compared only here, through SidesEqual.
  if (deep && !SidesEqual(other)) return false;
  // Outside a rotary job, differing rotary records do not count.
  return jobType_ != mcJobType::Rotary || rotary_ == other.rotary_;
}
