/*
 * Pins down what the null services answer when no real service stands behind them, partly at
 * compile time and partly at run time. The static assertions fix which interfaces can be deleted
 * through a base pointer. The tests then build null services as plain locals, without registering
 * a provider, and compare their getters with literal defaults. Getters are often gathered into one
 * vector, where the position pairs a getter with its expected value, so both lists must be edited
 * together.
 */
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/services/IMaterialBlockService.h"
#include "foundation/services/NullContourService.h"
#include "foundation/services/NullDocumentService.h"
#include "foundation/services/NullModelService.h"
#include "foundation/services/NullPreviewService.h"
#include "foundation/services/NullProductService.h"
#include "foundation/services/NullRotaryModeService.h"
#include "foundation/services/NullStatusBarUpdateService.h"
#include "foundation/services/NullToolpathManagerService.h"
#include "foundation/services/NullViewService.h"
#include "foundation/uuid/utGuid.h"

namespace {

using namespace services;

// Interfaces without a virtual destructor cannot be deleted through their base at all.
static_assert(!std::is_destructible_v<IMaterialBlockService>);
// std::is_destructible is false when the destructor is inaccessible or deleted, so a delete
// through such an interface fails to compile instead of skipping the derived destructor at run
// time.
static_assert(!std::is_destructible_v<IRotaryModeService>);
// Among the provider interfaces checked here this is the exception: it has a virtual destructor,
// while the others refuse destruction altogether.
static_assert(std::has_virtual_destructor_v<IProductServiceProvider>);
static_assert(!std::is_destructible_v<IContourServiceProvider>);
static_assert(!std::is_destructible_v<IDocumentServiceProvider>);
static_assert(!std::is_destructible_v<IMaterialBlockServiceProvider>);
static_assert(!std::is_destructible_v<IModelServiceProvider>);
static_assert(!std::is_destructible_v<IPreviewServiceProvider>);
static_assert(!std::is_destructible_v<IRotaryModeServiceProvider>);
static_assert(!std::is_destructible_v<IStatusBarUpdateServiceProvider>);
static_assert(!std::is_destructible_v<IToolpathManagerServiceProvider>);
static_assert(!std::is_destructible_v<IViewServiceProvider>);
// Unlike the material-block and rotary-mode interfaces above, these services have a virtual
// destructor, so a delete through the interface reaches the derived class.
static_assert(std::has_virtual_destructor_v<IProductService> &&
              std::has_virtual_destructor_v<IContourService> &&
              std::has_virtual_destructor_v<IDocumentService> &&
              std::has_virtual_destructor_v<IModelService> &&
              std::has_virtual_destructor_v<IPreviewService> &&
              std::has_virtual_destructor_v<IStatusBarUpdateService> &&
              std::has_virtual_destructor_v<IToolpathManagerService> &&
              std::has_virtual_destructor_v<IViewService>);
// A static object of a trivially destructible type registers nothing to run at exit, so code
// running in other static destructors can still call it.
static_assert(std::is_trivially_destructible_v<detail::NullRotaryModeService>,
              "the null rotary-mode service needs no destruction at exit");

TEST(NullServices, ProductIdentity) {
  const detail::NullProductService product;
  EXPECT_EQ(product.GetProductName(), L"DorvaneUK");
  EXPECT_EQ(product.GetCompanyKey(), L"DorvaneUK");
  EXPECT_EQ(product.GetFullVersionText(), L"0.0.0.0");
  EXPECT_EQ(product.GetShortVersionText(), L"0.0.0");
  EXPECT_EQ(product.GetText13(), L"Null");
  EXPECT_EQ(product.GetText35(), L"NoAuth");
  EXPECT_EQ(product.GetText36(), L"NoAuthClient");
  // The braces gather the four texts into a temporary list that lives as long as the loop, which
  // keeps the reference valid.
  for (const std::wstring& text : {product.GetText22(), product.GetText30(), product.GetText31(),
                                   product.GetText33()}) {
    EXPECT_EQ(text, L"");
  }
  EXPECT_TRUE(product.GetList34().empty());

  // The order here must match the expected list. The entries that are not zero are the sixth,
  // GetNumber8 with 3, the eighth, GetNumber10 with 1023, and the tenth, GetNumber41 with 30.
  const std::vector<int> numbers{
      product.GetMajorVersion(),       product.GetCombinedVersionNumber(),
      product.GetMinorVersion(),       product.GetThirdVersionNumber(),
      product.GetFourthVersionNumber(), product.GetNumber8(),
      product.GetNumber9(),            product.GetNumber10(),
      product.GetNumber21(),           product.GetNumber41()};
  EXPECT_EQ(numbers, (std::vector<int>{0, 0, 0, 0, 0, 3, 0, 1023, 0, 30}));

  // Sixteen flags in the order of the expected list: positions 8 and 9 (GetFlag26 and GetFlag27)
  // and 12 to 15 (GetFlag37 to GetFlag40) are true, the others false.
  const std::vector<bool> flags{
      product.IsBeta(),     product.GetFlag16(), product.GetFlag17(), product.GetFlag18(),
      product.IsTools(),    product.GetFlag20(), product.GetFlag25(), product.GetFlag26(),
      product.GetFlag27(),  product.GetFlag28(), product.GetFlag29(), product.GetFlag37(),
      product.GetFlag38(),  product.GetFlag39(), product.GetFlag40(), product.GetFlag42()};
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, false, false, false, true, true,
                                      false, false, true, true, true, true, false}));

  for (const auto& field : product.GetRecord14().fields) EXPECT_EQ(field, 0);
  // The answer depends on the argument, sign included: 0 and -139 are accepted while 139 is
  // refused.
  EXPECT_TRUE(product.TestFlag23(0));
  EXPECT_TRUE(product.TestFlag23(-139));
  EXPECT_FALSE(product.TestFlag23(139));
  // With the first argument held at 7, the result follows the second one.
  EXPECT_TRUE(product.TestFlag24(7, true));
  EXPECT_FALSE(product.TestFlag24(7, false));

  // Starts at 99 so that finding 0 afterwards proves the call wrote to it.
  std::int64_t output = 99;
  EXPECT_EQ(product.GetNumber32(&output), 0);
  EXPECT_EQ(output, 0);
  // The output pointer is optional: null must be accepted and the return value stays the same.
  EXPECT_EQ(product.GetNumber32(nullptr), 0);
}

// Counts its own destruction.
class Tracked : public serial::ISerializable {
 public:
  // Keeps a reference to the caller's counter, so the counter must outlive the object; that is
  // also what lets the test read the count once the object is gone.
  explicit Tracked(int& destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { ++destroyed_; }
  // Write and Read do nothing but return a default status; they are here so that the class can be
  // instantiated.
  serial::Status Write(serial::IWriter&) const override { return serial::Status(); }
  serial::Status Read(serial::IReader&) override { return serial::Status(); }

 private:
  int& destroyed_;
};

TEST(NullServices, ContourServiceDeletesWhatItIsGiven) {
  detail::NullContourService contours;
  int destroyed = 0;
  // The raw pointer is handed over for good. The service refuses the object with false yet still
  // destroys it, so the caller must not delete it as well.
  EXPECT_FALSE(contours.AdoptObject5(new Tracked(destroyed)));
  // Exactly 1 straight after the call: 0 would mean a leaked or retained object, 2 a double
  // deletion.
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(contours.AdoptObject5(nullptr));
  EXPECT_EQ(contours.GetObject1(), nullptr);
  EXPECT_EQ(contours.GetObject2(), nullptr);
  EXPECT_EQ(contours.GetObject4(), nullptr);
  EXPECT_FALSE(contours.GetFlag3());
  EXPECT_FALSE(contours.GetFlag6());
  EXPECT_TRUE(utGuid::IsNil(contours.GetId7()));
}

TEST(NullServices, DocumentService) {
  detail::NullDocumentService document;
  EXPECT_TRUE(document.GetId1().IsNil());
  EXPECT_TRUE(document.GetId3().IsNil());
  EXPECT_TRUE(document.GetFlag2());
  EXPECT_TRUE(document.GetFlag4());
  EXPECT_EQ(document.GetNumber6() + document.GetNumber8() + document.GetNumber9() +
                document.GetNumber11(),
            0);
  EXPECT_TRUE(document.GetPath12().IsEmpty());
  // Starts as true so that the check for false shows that Query13 writes its result even when it
  // returns false.
  bool result = true;
  EXPECT_FALSE(document.Query13(5, &result));
  EXPECT_FALSE(result);
  EXPECT_FALSE(document.Query13(5, nullptr));
  // These calls return nothing to compare; the test only requires that they come back without
  // throwing or crashing.
  document.Notify5();
  document.Notify7();
  document.Notify10();
  document.Notify14();
}

TEST(NullServices, ModelPreviewStatusBarViewAndRotaryMode) {
  detail::NullModelService model;
  EXPECT_EQ(model.GetObjects1(), ObjectPair(nullptr, nullptr));
  EXPECT_EQ(model.GetObjects5(), ObjectPair(nullptr, nullptr));
  EXPECT_FALSE(model.GetFlag2());
  EXPECT_FALSE(model.GetFlag4());

  detail::NullPreviewService preview;
  EXPECT_FALSE(preview.GetFlag3());
  EXPECT_EQ(preview.GetNumber4(), 0);

  detail::NullStatusBarUpdateService statusBar;
  EXPECT_FALSE(statusBar.GetFlag5());
  EXPECT_EQ(statusBar.GetNumber6(), 3) << "the interface's own answer";

  // The concrete type can be a local although its interface is not destructible, because its own
  // destructor is accessible.
  detail::NullRotaryModeService rotary;
  EXPECT_FALSE(rotary.GetFlag1());
  EXPECT_FALSE(rotary.GetFlag2());
}

TEST(NullServices, ToolpathManagerService) {
  detail::NullToolpathManagerService toolpaths;
  // Of these eight flags only the last, GetFlag15, is expected to be false.
  const std::vector<bool> flags{toolpaths.GetFlag1(), toolpaths.GetFlag2(),  toolpaths.GetFlag3(),
                                toolpaths.GetFlag4(), toolpaths.GetFlag5(),  toolpaths.GetFlag6(),
                                toolpaths.GetFlag10(), toolpaths.GetFlag15()};
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, true, true, true, true, false}));
  EXPECT_EQ(toolpaths.GetNumber7() + toolpaths.GetNumber11() + toolpaths.GetNumber12() +
                toolpaths.GetNumber17(),
            0);
  EXPECT_TRUE(utGuid::IsNil(toolpaths.GetId8()));
  EXPECT_TRUE(utGuid::IsNil(toolpaths.GetId9()));
  // Filled with three ids beforehand, so that an empty vector proves GetIds14 clears what it is
  // given rather than merely adding nothing.
  std::vector<platform::GUID> ids(3, platform::CreateGuid());
  toolpaths.GetIds14(1, ids);
  EXPECT_TRUE(ids.empty());
}

}  // namespace
