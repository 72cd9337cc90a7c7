/*
 * Tests TBResource's shared-by-name registry and its counts. CountedResource acts like a loader:
 * Load returns a registered resource found under the same name with one more reference, or
 * registers a new one. Its Remove deletes the object once the base Remove reports the last
 * release. Names are stored as full paths and compared regardless of case, and the fixture resets
 * the live count so each test starts from zero.
 */
#include "toolbox/tbresource.h"

#include "platform/temp_store_fixture.h"
#include "report_fixture.h"
#include "toolbox/tbpath.h"

#include <string>

namespace {

// A resource as the Toolbox's loaders make them: shared by name, deleted by its last Remove.
class CountedResource : public TBResource {
 public:
  // Objects constructed minus objects destroyed, reset before each test.
  static inline int alive = 0;
  CountedResource() { ++alive; }
  ~CountedResource() override { --alive; }
  // Deletes itself only when the base reports the resource finished, so it must be made with new
  // and not used after a true return.
  bool Remove() override {
    if (!TBResource::Remove()) return false;
    delete this;
    return true;
  }
  static CountedResource* Load(const char* name) {
    auto* found = static_cast<CountedResource*>(TBResource::Find(name));
    if (found) {
      // A second load of the same name adds a reference and returns the same object.
      found->AddRef(1);
      return found;
    }
    auto* made = new CountedResource;
    // A fresh registration starts the reference count at 1.
    made->Register(name);
    return made;
  }
};

class TBResourceTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    EnterFolder();
    CountedResource::alive = 0;
  }
};

TEST_F(TBResourceTest, LoadedTwiceIsOneObjectFreedByTheSecondRelease) {
  CountedResource* first = CountedResource::Load("Data\\Generic.tbb");
  // Case and spelling of the same path find the same entry.
  CountedResource* second = CountedResource::Load("data\\GENERIC.TBB");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(CountedResource::alive, 1);
  // The first Remove only drops the count to 1, and the entry stays findable.
  EXPECT_FALSE(first->Remove());
  EXPECT_EQ(TBResource::Find("Data\\Generic.tbb"), first);
  EXPECT_TRUE(first->Remove());
  EXPECT_EQ(CountedResource::alive, 0);
  EXPECT_EQ(TBResource::Find("Data\\Generic.tbb"), nullptr);
  // Removing the resource also drops its file name from TBResourceFileNames, where Find returns 0
  // for an unknown name.
  EXPECT_EQ(TBResourceFileNames.Find("Generic.tbb"), 0u);  // its names went with it
}

TEST_F(TBResourceTest, NameIsTheFullPathAndSharedFolderNamesStay) {
  CountedResource* font = CountedResource::Load("Fonts\\Arial22.tbf");
  CountedResource* other = CountedResource::Load("Fonts\\Arial12.tbf");
  const std::string fullPath = BuildFullPath(nullptr, "Fonts\\Arial12.tbf");
  // Files in one folder share a folder id, and removing one keeps the other's full name intact.
  EXPECT_EQ(font->folderId, other->folderId);
  EXPECT_TRUE(font->Remove());
  ASSERT_NE(other->GetName(), nullptr);
  EXPECT_EQ(std::string(other->GetName()), fullPath);
  EXPECT_EQ(TBResource::Find("Fonts\\Arial22.tbf"), nullptr);
  EXPECT_EQ(TBResource::Find("fonts\\arial12.TBF"), other);
  EXPECT_TRUE(other->Remove());
  EXPECT_EQ(CountedResource::alive, 0);
}

TEST_F(TBResourceTest, AUseKeepsTheResourceBeyondItsLastReference) {
  CountedResource* anim = CountedResource::Load("Boat.anm");
  EXPECT_EQ(anim->AddUse(1), 1);
  // A use holds the resource though references reach 0, so Remove returns false and the entry
  // stays.
  EXPECT_FALSE(anim->Remove());  // still in use
  EXPECT_EQ(anim->refCount, 0);
  EXPECT_EQ(TBResource::Find("Boat.anm"), anim);
  // Dropping the last use calls the overridden Remove, which deletes the object.
  EXPECT_EQ(anim->AddUse(-1), 0);  // removes (and here deletes) itself
  EXPECT_EQ(CountedResource::alive, 0);
  EXPECT_EQ(TBResource::Find("Boat.anm"), nullptr);
}

TEST_F(TBResourceTest, CountsNeverGoBelowZeroAndUnnamedResourcesHaveNoName) {
  TBResource plain;
  // Counts stop at 0 instead of going negative.
  EXPECT_EQ(plain.AddRef(-3), 0);
  EXPECT_EQ(plain.GetName(), nullptr);
  // Registering with a null name fails and leaves the count at 0.
  EXPECT_FALSE(plain.Register(nullptr));
  EXPECT_EQ(plain.refCount, 0);
}

TEST_F(TBResourceTest, RemovingAnUnregisteredResourceIsReported) {
  ReportCapture reports;
  TBResource stray;
  EXPECT_FALSE(stray.Remove());
  ASSERT_EQ(reports.errors.size(), 1u);
  // Removing a resource that was never registered returns false and raises this one error report.
  EXPECT_EQ(reports.errors[0], "TBResource::Remove()\nA invalid resource pointer is being used!");
}

// A registered resource that ends without its last Remove (an owner's member, a table deleted
// with its owner) takes itself out of the registry: a later look-up finds nothing of it, and a
// new resource of that name registers afresh.
TEST_F(TBResourceTest, AResourceThatEndsLeavesNoEntryBehind) {
  {
    // On the stack, so the destructor and not Remove ends it, and must take its entry out of the
    // registry.
    TBResource table;
    ASSERT_TRUE(table.Register("Pier.tbb"));
    ASSERT_EQ(TBResource::Find("Pier.tbb"), &table);
  }
  EXPECT_EQ(TBResource::Find("Pier.tbb"), nullptr) << "expected no entry for the ended resource";
  EXPECT_EQ(TBResourceFileNames.Find("Pier.tbb"), 0u) << "expected its name gone with it";
  CountedResource* again = CountedResource::Load("Pier.tbb");
  EXPECT_EQ(again->refCount, 1);
  EXPECT_EQ(TBResource::Find("Pier.tbb"), again);
  EXPECT_TRUE(again->Remove());
}

}  // namespace
