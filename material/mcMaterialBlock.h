#pragma once
// The stock that a machining job is cut from: the units of its lengths, its box in job
// coordinates, where the job's XY zero and Z zero lie on it, the job type (single-sided,
// double-sided or wrapped around a rotary axis), the data of each machined side and the cylinder
// of a rotary job.
//
// Every length of the block, its sides and its rotary record is in the units that IsInMM names.
// The modes take the numbers of mcMaterialModes.h; a mode outside its range never enters a block:
// setters refuse it, archives and defaults that hold one are refused or fall back.
//
// A change that subscribers must see is announced by one ChangedSignal emission, with a
// const mcMaterialBlock* of the block, through the block's cb::Sender base; the operations below
// say which emit. A block belongs to one thread; only a queued delivery of its signal crosses to
// another, so the block must outlive such calls.
//
// Archive class "mcMaterialBlock", schema 1; the block's own format is version 8 (see
// Serialize). Versions 1 to 8 are read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry/geBox3.h"
#include "foundation/geometry/geMatrix3.h"
#include "foundation/geometry/geMatrix4.h"
#include "foundation/geometry/gePoint2.h"
#include "foundation/geometry/gePoint3.h"
#include "foundation/signals/Receiver.h"
#include "foundation/signals/Sender.h"
#include "foundation/signals/SignalID.h"
#include "foundation/uuid/utUuid.h"
#include "material/mcMaterialSideData.h"
#include "material/mcRotaryMaterialData.h"
#include "platform/archive/ArchiveObject.h"

class utIDefaultsStore;
class utParameterList;

namespace platform {
class Archive;
class RuntimeClass;
}  // namespace platform

class mcMaterialBlock : public platform::ArchiveObject, public cb::Sender, public cb::Receiver {
 public:
  using Sides = std::vector<std::shared_ptr<mcMaterialSideData>>;

  // One number for every block, taken during start-up.
  static const cb::SignalID ChangedSignal;

  // Inches, an empty box, every mode 0, no sides, a nil active side, no rotary data; emits
  // ChangedSignal (nobody can be connected yet).
  mcMaterialBlock();
  ~mcMaterialBlock() override;

  mcMaterialBlock(const mcMaterialBlock&) = delete;
  mcMaterialBlock& operator=(const mcMaterialBlock&) = delete;

  // --- Archive form ---------------------------------------------------------------------------

  const platform::RuntimeClass* GetRuntimeClass() const override;
  static const platform::RuntimeClass* StaticRuntimeClass();
  // Stores version 8: int32 version; bytes in millimetres and "Z origin on the top face"; the six
  // box bounds (min x, y, z, max x, y, z; an empty box as its unset bounds); int32 XY origin, Z
  // origin, job type and flip; then through the serialisation framework the side count, one
  // object record per side and the rotary record's object record. The active side is not stored.
  //
  // Loading reads versions 1 to 8 (older versions lack later fields: the XY origin is a byte in
  // versions 2 and 3 and an int32 from 4, the Z origin comes from 5, job type and flip from 6,
  // sides from 7, the rotary record from 8). A version outside 1 to 8 or a mode outside its range throws dxoCString; a side
  // record that is empty or not a side is a read error. Any failure leaves the block as it was.
  // Loading emits nothing and keeps the active side; before version 7 the block keeps its sides,
  // which take the loaded Z origin, and before version 8 the rotary record is cleared and
  // IsRotaryMissing becomes true.
  void Serialize(platform::Archive& archive) override;

  // --- State ------------------------------------------------------------------------------------

  bool IsInMM() const { return inMM_; }
  const geBox3& GetBlock() const { return block_; }
  std::int32_t GetXYOrigin() const { return xyOrigin_; }
  std::int32_t GetZOrigin() const { return zOrigin_; }
  std::int32_t GetJobType() const { return jobType_; }
  std::int32_t GetJobSideFlipTransform() const { return jobSideFlipTransform_; }
  const Sides& GetSides() const { return sides_; }
  const utUuid& GetActiveSide() const { return activeSide_; }
  // Its setters emit nothing.
  mcRotaryMaterialData& GetRotaryData() { return rotary_; }
  const mcRotaryMaterialData& GetRotaryData() const { return rotary_; }
  // The block was last read from an archive older than version 8, which holds no rotary record.
  bool IsRotaryMissing() const { return rotaryMissing_; }

  // Job types; none of these emits. The single- and double-sided forms clear the rotary data.
  void SetSingleSided();
  void SetDoubleSided();
  // False, unchanged, for a flip outside the side flips.
  bool SetDoubleSided(std::int32_t flip);
  // Keeps the rotary record as it is.
  void SetRotary();

  // --- Placement of the box ---------------------------------------------------------------------

  // Sets units, size and modes and places the box so that the point named by the XY origin mode
  // lies at originPoint, and its z range by the Z origin mode. When the Z origin changes, every
  // side takes the new one. False, with nothing changed, for a size that is not finite and above
  // 0 or a mode outside its range. Emits on success.
  bool SetBlock(bool inMM, double width, double height, double thickness, std::int32_t xyOriginMode,
                const gePoint2& originPoint, std::int32_t zOriginMode);
  // The box's minimum corner for a size whose XY origin point, by the block's XY origin mode,
  // lies at originPoint; GetOriginFromCorner is its inverse.
  gePoint2 GetCornerFromOrigin(double width, double height, const gePoint2& originPoint) const;
  gePoint2 GetOriginFromCorner(double width, double height, const gePoint2& corner) const;
  // Keeps a non-empty box's x and y and sets its z range for the Z origin mode and thickness; an
  // empty box, or a mode outside the Z origin modes, leaves the box as it is.
  static void PlaceZRange(geBox3& box, std::int32_t zOriginMode, double thickness);

  // --- Sides (none of these emits) ------------------------------------------------------------

  // The first side with this identifier; null for a nil identifier, which names no side.
  mcMaterialSideData* FindSide(const utUuid& id) const;
  // The Z origin of the side (the active side for a nil identifier), else the block's.
  std::int32_t GetSideZOrigin(const utUuid& id) const;
  // Makes the identifier the active side and appends a side for it, with the block's Z origin,
  // unless there is one. For a nil identifier that is a side with a nil identifier, unless the
  // block has one already.
  void AddSide(const utUuid& id);
  // Makes activeId the active side and the sides those of ids, in order: sides not listed go,
  // listed ones keep their data, new ones are appended with the block's Z origin. An identifier
  // listed twice gives one side; nil identifiers are matched to the block's nil-identifier sides
  // in order, so that each nil entry stands for one side.
  void UpdateSides(const utUuid& activeId, const std::vector<utUuid>& ids);
  void SetSides(std::vector<utUuid> ids, const utUuid& activeId);
  // When the active side exists, the block takes its Z origin; then a non-empty box's z range is
  // placed for the block's Z origin.
  void SyncZOriginFromActiveSide();

  // The side's (the active side's for a nil identifier) Z origin becomes mode, then as
  // SyncZOriginFromActiveSide; emits. False, with nothing done, when the side does not exist or
  // the mode is outside the Z origin modes.
  bool SetSideZOrigin(const utUuid& id, std::int32_t mode);
  // The active side's Z origin, when it exists, becomes mode; then, in every case,
  // SyncZOriginFromActiveSide, and emits. False, with nothing done, for a mode outside the Z
  // origin modes.
  bool SetActiveSideZOrigin(std::int32_t mode);
  // Moves the data one side along the list, the identifiers staying in place: each side takes
  // the data of the side before it, the first side that of the last. Emits unless there are no
  // sides.
  void RotateSideData();

  // Every side has the first side's data (limit planes compared exactly); true without sides.
  bool SidesAlike() const;
  // The same sides with the same data (sides with nil identifiers by position), the same active
  // side and Z origin, and thicknesses equal by mcApproxEqual.
  bool SidesEqual(const mcMaterialBlock& other) const;

  // The side's limit plane and its flag, behind the switch "mcUSE_LIMIT_PLANE": 0.0 and false
  // when the side does not exist or the switch is off. The setters store only when the side exists
  // and the switch is on, answer the side or null and emit nothing.
  double GetSideLimitPlane(const utUuid& id) const;
  bool GetSideUseLimitPlane(const utUuid& id) const;
  mcMaterialSideData* SetSideLimitPlane(const utUuid& id, double limitPlane);
  mcMaterialSideData* SetSideUseLimitPlane(const utUuid& id, bool use);

  // --- Copying and comparison -------------------------------------------------------------------

  // Units, Z origin, box and XY origin; with withSides also the active side and copies of the
  // other's sides, else every side takes the new Z origin. Emits.
  void CopyFrom(const mcMaterialBlock& other, bool withSides);
  // CopyFrom, the job type, the flip and the rotary record; emits once in all.
  void Assign(const mcMaterialBlock& other, bool withSides);
  // Equal units, sizes by mcApproxEqual (not the positions of the boxes), XY origin, job type and
  // flip; with deep also SidesEqual; for a rotary job both rotary records with data and equal.
  bool IsSameAs(const mcMaterialBlock& other, bool deep) const;

  // --- Registry defaults ------------------------------------------------------------------------

  // Reads units, origins, box, job type, flip and rotary record from the section's keys ("InMM",
  // "ZOrigin" or the older "ZOriginOnSurface", "XYOrigin" or the older "XYOriginInBlc", "MinX" to
  // "MaxZ", "JobType", "JobSideFlipTransform", the rotary keys). Absent keys and values outside
  // their ranges give the defaults: the block's current modes, a box 10 x 10 x 0.5 in inches or
  // 250 x 250 x 10 in millimetres from the origin, a rotary record of length 48 and diameter 8.
  // Every side takes the Z origin read, the z range is placed for it and the block emits once.
  void LoadDefaults(const utIDefaultsStore& store, const std::wstring& section);
  // The same from the application's registry defaults.
  void LoadDefaults(const std::wstring& section);
  // Writes the keys (not the older ones); nothing for an empty box or a rotary job without rotary
  // data, and the rotary keys only for a rotary job. Emits nothing.
  void SaveDefaults(utIDefaultsStore& store, const std::wstring& section) const;
  void SaveDefaults(const std::wstring& section) const;

  // --- Geometry ---------------------------------------------------------------------------------

  // The box's extents; 0.0 for an empty box.
  double GetWidth() const { return block_.GetWidth(); }
  double GetHeight() const { return block_.GetHeight(); }
  double GetThickness() const { return block_.GetDepth(); }
  gePoint3 GetBlockMin() const { return block_.GetMin(); }

  // The job Z of the top face for the block's Z origin, or for the Z origin of the side that
  // FindSide finds (a nil identifier gives the block's).
  double GetSurfaceZ() const;
  double GetSurfaceZ(const utUuid& sideId) const;
  // The job Z of the bottom face, likewise.
  double GetBottomZ() const;
  double GetBottomZ(const utUuid& sideId) const;
  // The job Z of a point h above or d below the top face; the side forms take the Z origin of
  // GetSideZOrigin (a nil identifier gives the active side's). GetZAtDepth is the job Z of a cut
  // depth d, the same as GetZBelowSurface.
  double GetZAboveSurface(double height) const;
  double GetZAboveSurface(const utUuid& sideId, double height) const;
  double GetZBelowSurface(double depth) const;
  double GetZBelowSurface(const utUuid& sideId, double depth) const;
  double GetZAtDepth(double depth) const;
  double GetZAtDepth(const utUuid& sideId, double depth) const;

  // The box with its z range placed for the side's Z origin (the active side's for a nil
  // identifier) when FindSide finds the side; else the box.
  geBox3 GetSideBlock(const utUuid& sideId) const;
  // The minimum corner of the box placed for GetSideZOrigin.
  gePoint3 GetSideBlockMin(const utUuid& sideId) const;
  // The job point that is the XY zero; unset for an empty box.
  gePoint2 GetXYOriginPoint() const;

  // Keeps the size and moves the box so that the point named by mode lies at point. False for an
  // empty box or as SetBlock.
  bool SetXYOrigin(std::int32_t mode, const gePoint2& point);
  // Places the z range for the thickness and the active side's Z origin (the block's without an
  // active side); emits. False for a thickness that is not finite and above 0, an empty box, or a
  // rotary job without rotary data.
  bool SetThickness(double thickness);
  // Empties the box; emits.
  void ClearBlock();
  // Changes the units. With convert, every length of the block converts with them (the box about
  // the job's XY origin, the sides' limit planes, the rotary length and diameter; an inch is
  // 25.4 mm exactly) and the block emits once; a box whose converted size SetBlock would refuse
  // changes nothing at all. Without convert only the flag changes, and nothing is emitted.
  void SetInMM(bool inMM, bool convert);
  // Makes the box the unrolled cylinder of that diameter and the rotary record's length: length by
  // circumference (circumference by length along Y), thickness the radius, keeping the XY origin
  // point. A diameter that is not finite and above 0 clears the rotary data; false then, for an
  // empty box, or as SetBlock. The rotary data flag is not set.
  bool SetRotaryDiameter(double diameter);
  // For a block read from an archive without rotary record: when the job's parameters hold
  // "luaWrappedCylinderAlongXAxis", "luaWrappingIsSpiral" (bools) and "luaWrappedNumRevolutions"
  // (double), the block becomes a rotary job around a cylinder of diameter 2T along the box's
  // width (or height), and the box its unrolled surface. Emits once when it changes the block.
  void ApplyWrappedRotaryProperties(const utParameterList& parameters);

  // Sizes a raster of square cells over the box (the side's box when box is empty on entry): about
  // max(budget, 50000) cells, with border cells (0 to 100) on each side, by which box grows in x
  // and y. False, with nothing written, for a budget below 1, an empty box, a box without width or
  // height, or cell counts that do not fit 32 bits.
  bool GetRasterGrid(std::int32_t budget, std::int32_t border, std::int32_t& cellsX,
                     std::int32_t& cellsY, geBox3& box, const utUuid& sideId) const;

  // BuildSideFlipTransform with the block's flip and the centre of its box.
  geMatrix3 GetSideFlipTransform(const geMatrix3& transform) const;
  // transform x R, R the half turn about the X axis (about Y for flip mcSideFlip::AboutY); with a
  // set centre the turn runs about the axis line through it. The 3x3 form is a homogeneous plane
  // transform, lifted to space and back.
  static geMatrix4 BuildSideFlipTransform(geMatrix4 transform, std::int32_t flip,
                                          const gePoint2& centre);
  static geMatrix3 BuildSideFlipTransform(geMatrix3 transform, std::int32_t flip,
                                          const gePoint2& centre);

 private:
  // A length that a box can have: finite and above 0.
  static bool IsUsableSize(double size);
  // The job Z of the top face for the Z origin mode and thickness.
  static double TopFaceZ(std::int32_t zOriginMode, double thickness);

  void Store(platform::Archive& archive) const;
  void Load(platform::Archive& archive);
  void EmitChanged() const;
  // Every side takes the block's Z origin.
  void SetSidesZOrigin();
  // Side i of this block has its match in other: by identifier, or by position for a nil one.
  bool HasMatchingSide(const mcMaterialBlock& other, std::size_t index) const;
  // A rotary job whose rotary record holds no cylinder.
  bool IsRotaryWithoutData() const;

  bool inMM_ = false;
  geBox3 block_;
  std::int32_t xyOrigin_ = 0;
  std::int32_t zOrigin_ = 0;
  std::int32_t jobType_ = 0;
  std::int32_t jobSideFlipTransform_ = 0;
  Sides sides_;
  utUuid activeSide_;
  mcRotaryMaterialData rotary_;
  bool rotaryMissing_ = false;
};
