// A material block's setup kept as registry defaults.
#include <cmath>
#include <cstdint>

#include "foundation/defaults/utDefaultsStoreRegistry.h"
#include "foundation/defaults/utIDefaultsStore.h"
#include "foundation/geometry/gePoint3.h"
#include "material/mcMaterialBlock.h"
#include "material/mcMaterialModes.h"

namespace {

const wchar_t kInMMKey[] = L"InMM";
const wchar_t kZOriginKey[] = L"ZOrigin";
// An older key that holds a bool: LoadDefaults falls back on it when ZOrigin is absent, and
// SaveDefaults does not write it. XYOriginInBlc stands in the same relation to XYOrigin.
const wchar_t kZOriginOnSurfaceKey[] = L"ZOriginOnSurface";
const wchar_t kXYOriginKey[] = L"XYOrigin";
const wchar_t kXYOriginInBlcKey[] = L"XYOriginInBlc";
const wchar_t kMinXKey[] = L"MinX";
const wchar_t kMinYKey[] = L"MinY";
const wchar_t kMinZKey[] = L"MinZ";
const wchar_t kMaxXKey[] = L"MaxX";
const wchar_t kMaxYKey[] = L"MaxY";
const wchar_t kMaxZKey[] = L"MaxZ";
const wchar_t kJobTypeKey[] = L"JobType";
const wchar_t kJobSideFlipTransformKey[] = L"JobSideFlipTransform";

// The stored value when it is in range, else the current one.
std::int32_t ReadInRange(const utIDefaultsStore& store, const std::wstring& section,
                         const wchar_t* key, std::int32_t current, bool (*isValid)(std::int32_t)) {
  const int value = store.GetInt(section, key, current);
  return isValid(value) ? value : current;
}

// A mode from its key; without it, from the older key's bool, true giving whenTrue and false
// whenFalse. The current mode when neither key is there or the stored mode is out of range.
std::int32_t ReadMode(const utIDefaultsStore& store, const std::wstring& section,
                      const wchar_t* key, const wchar_t* olderKey, std::int32_t current,
                      std::int32_t whenTrue, std::int32_t whenFalse,
                      bool (*isValid)(std::int32_t)) {
  // The int key wins as soon as it exists. A stored ZOrigin of 7 is out of range, so the current
  // mode stays, and the older bool is not consulted even if it is there.
  if (store.HasInt(utTypeTag<int>(), section, key)) {
    return ReadInRange(store, section, key, current, isValid);
  }
  if (store.HasBool(utTypeTag<bool>(), section, olderKey)) {
    return store.GetBool(section, olderKey, current == whenTrue) ? whenTrue : whenFalse;
  }
  return current;
}

}  // namespace

void mcMaterialBlock::LoadDefaults(const utIDefaultsStore& store, const std::wstring& section) {
  inMM_ = store.GetBool(section, kInMMKey, inMM_);
  zOrigin_ = ReadMode(store, section, kZOriginKey, kZOriginOnSurfaceKey, zOrigin_, mcZOrigin::Top,
                      mcZOrigin::Bottom, &mcZOrigin::IsValid);
  xyOrigin_ = ReadMode(store, section, kXYOriginKey, kXYOriginInBlcKey, xyOrigin_,
                       mcXYOrigin::BottomLeft, mcXYOrigin::Centre, &mcXYOrigin::IsValid);

  // The fallback size depends on the unit just loaded, so inMM_ has to be settled before this
  // point: 250 x 250 x 10 in millimetres, 10 x 10 x 0.5 in inches.
  const double side = inMM_ ? 250.0 : 10.0;
  const double thickness = inMM_ ? 10.0 : 0.5;
  // Each bound falls back on its own. With millimetres and just MaxX stored, as 30, the box
  // becomes 30 x 250 x 10.
  gePoint3 min(store.GetDouble(section, kMinXKey, 0.0), store.GetDouble(section, kMinYKey, 0.0),
               store.GetDouble(section, kMinZKey, 0.0));
  gePoint3 max(store.GetDouble(section, kMaxXKey, side), store.GetDouble(section, kMaxYKey, side),
               store.GetDouble(section, kMaxZKey, thickness));
  // Checked like SetBlock; the corners may come in either order.
  if (!IsUsableSize(std::fabs(max.x - min.x)) || !IsUsableSize(std::fabs(max.y - min.y)) ||
      !IsUsableSize(std::fabs(max.z - min.z))) {
    // One refused extent replaces all six bounds, the usable ones included.
    min.Set(0.0, 0.0, 0.0);
    max.Set(side, side, thickness);
  }

  jobType_ = ReadInRange(store, section, kJobTypeKey, jobType_, &mcJobType::IsValid);
  jobSideFlipTransform_ = ReadInRange(store, section, kJobSideFlipTransformKey,
                                      jobSideFlipTransform_, &mcSideFlip::IsValid);
  SetSidesZOrigin();
  // Expand grows the box around a point, so the old box has to be emptied first or it would stay
  // part of the new one. Adding both corners also puts swapped bounds in order: MinX 30 and MaxX 0
  // give x from 0 to 30.
  block_.Reset();
  block_.Expand(min);
  block_.Expand(max);
  // The stored z bounds only give the thickness: the z range follows the Z origin.
  SyncZOriginFromActiveSide();
  // Loaded whatever the job type is. Afterwards the rotary data counts as present, since its
  // LoadDefaults sets that flag even when no key is stored.
  rotary_.LoadDefaults(store, section);
  EmitChanged();
}

void mcMaterialBlock::LoadDefaults(const std::wstring& section) {
  const utDefaultsStoreRegistry store;
  LoadDefaults(store, section);
}

void mcMaterialBlock::SaveDefaults(utIDefaultsStore& store, const std::wstring& section) const {
  // Without a valid box, or when IsRotaryWithoutData holds, nothing is written and the defaults
  // saved earlier stay as they were.
  if (!block_.IsValid() || IsRotaryWithoutData()) return;
  store.SetBool(section, kInMMKey, inMM_);
  store.SetInt(section, kZOriginKey, zOrigin_);
  store.SetInt(section, kXYOriginKey, xyOrigin_);
  store.SetDouble(section, kMinXKey, block_.GetMinX());
  store.SetDouble(section, kMinYKey, block_.GetMinY());
  store.SetDouble(section, kMinZKey, block_.GetMinZ());
  store.SetDouble(section, kMaxXKey, block_.GetMaxX());
  store.SetDouble(section, kMaxYKey, block_.GetMaxY());
  store.SetDouble(section, kMaxZKey, block_.GetMaxZ());
  store.SetInt(section, kJobTypeKey, jobType_);
  store.SetInt(section, kJobSideFlipTransformKey, jobSideFlipTransform_);
  // For another job type the rotary keys already in the store keep their values.
  if (jobType_ == mcJobType::Rotary) rotary_.SaveDefaults(store, section);
}

void mcMaterialBlock::SaveDefaults(const std::wstring& section) const {
  utDefaultsStoreRegistry store;
  SaveDefaults(store, section);
}
