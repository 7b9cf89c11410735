/*
 * Registers Glaskin's product identity, points the crash SDK at the product's Logs folder and then
 * starts the crash reporter. The order matters, since the folder's path depends on the registered
 * identity.
 */
#include "glaskin/CrashReportingSetup.h"

#include "foundation/folders/utAppDataFolders.h"
#include "glaskin/CrashReporter.h"
#include "glaskin/GlaskinIdentity.h"
#include "platform/crash/MiniDmpSender.h"

GlaskinProductService::GlaskinProductService() { services::SetProductServiceProvider(this); }

GlaskinProductService::~GlaskinProductService() { services::SetProductServiceProvider(nullptr); }

std::wstring GlaskinProductService::GetProductName() const { return glaskin::kApplicationName; }
int GlaskinProductService::GetMajorVersion() const { return glaskin::kMajorVersion; }
int GlaskinProductService::GetMinorVersion() const { return glaskin::kMinorVersion; }
int GlaskinProductService::GetThirdVersionNumber() const { return glaskin::kThirdVersion; }
int GlaskinProductService::GetFourthVersionNumber() const { return glaskin::kFourthVersion; }

void InitCrashReporting() {
  // Static, so the registered pointer stays valid after this function returns; a local object
  // would clear the registration on return.
  static GlaskinProductService product;
  // The path only: the folder is made when a crash writes its report, so a run that ends early
  // leaves nothing behind.
  FilePath logs;
  // Without a path the SDK keeps its own default folder, and crash reporting still starts.
  if (utGetAppDataSubPath(L"Logs", logs)) MiniDmpSender::SetDefaultReportFolder(logs.ToUtf8().c_str());
  // The first switch is off and silent mode on.
  CrashReporter::Init(glaskin::kApplicationName, glaskin::kCrashDatabase, glaskin::FileVersionText(), false, true);
}
