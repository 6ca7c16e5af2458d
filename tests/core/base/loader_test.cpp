#include "core/base/loader_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

#include "core/base/asset_manager.h"
#include "sys/os/clock.h"
#include "sys/os/termination.h"
#include "tests/core/base/asset_fakes.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr TAssetLoadState kNotLoaded = TAssetLoadState::kNotLoaded;
constexpr TAssetLoadState kLoaded = TAssetLoadState::kLoaded;
constexpr TAssetLoadState kFailed = TAssetLoadState::kFailed;

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.emplace();
    manager_->Update();
    loader_ = TLoader::GetInstance();
    ASSERT_NE(loader_, nullptr);
  }

  void TearDown() override {
    for (auto& gate : gates_) gate->Open();
    manager_.reset();
    TLoader::SetNullDeviceQuery(nullptr);
    TLoader::SetDeviceLockQuery(nullptr);
  }

  std::shared_ptr<TFakeAsset> Make(const std::string& name, TGate* gate = nullptr) {
    auto asset = std::make_shared<TFakeAsset>(name, journal_);
    asset->SetGate(gate);
    return asset;
  }

  TGate& NewGate() {
    gates_.push_back(std::make_unique<TGate>());
    return *gates_.back();
  }

  // Runs `action` whenever a waiting load starts polling: it asks for the
  // device lock once it has put its request in place.
  static void OnWaitStarted(std::function<void()> action) {
    TLoader::SetDeviceLockQuery([action = std::move(action)]() -> TMutex* {
      action();
      return nullptr;
    });
  }

  std::vector<std::string> Events() const { return journal_->Events(); }

  std::shared_ptr<TAssetJournal> journal_ = std::make_shared<TAssetJournal>();
  std::vector<std::unique_ptr<TGate>> gates_;
  std::optional<TAssetManager> manager_;
  TLoader* loader_ = nullptr;
};

TEST_F(LoaderTest, PlainLoadsRunInRequestOrderAndRecordTheirResult) {
  auto x = Make("x");
  auto y = Make("y");
  auto z = Make("z");
  y->SetSucceeds(false);
  x->Load(false);
  y->Load(false);
  z->Load(false);
  WaitUntilLoaded(*z);

  EXPECT_THAT(Events(), ElementsAre("load x", "load y", "load z"));
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(y->GetLoadState(), kFailed);
  EXPECT_EQ(z->GetLoadState(), kLoaded);
}

TEST_F(LoaderTest, WaitingLoadJumpsTheQueueAndLoadsOnce) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  auto y = Make("y");
  auto z = Make("z");
  x->Load(false);
  y->Load(false);
  z->Load(false);
  gate.WaitForArrivals(1);
  OnWaitStarted([&] { gate.Open(); });

  z->LoadNow();
  EXPECT_EQ(z->GetLoadState(), kLoaded);
  WaitUntilLoaded(*y);
  EXPECT_THAT(Events(), ElementsAre("load x", "load z", "load y"));
  EXPECT_EQ(z->LoadCount(), 1);
}

TEST_F(LoaderTest, WaitingLoadOfTheItemInProgressWaitsForThatLoad) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  x->Load(false);
  gate.WaitForArrivals(1);
  OnWaitStarted([&] { gate.Open(); });

  x->LoadNow();
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 1);
}

TEST_F(LoaderTest, WaitingLoadOfALoadedAssetLoadsItAgain) {
  auto x = Make("x");
  x->LoadNow();
  x->LoadNow();
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 2);
}

TEST_F(LoaderTest, WaitingLoadsFromTwoThreadsBothComplete) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  auto y = Make("y");
  auto a = Make("a");
  auto b = Make("b");
  x->Load(false);
  y->Load(false);
  gate.WaitForArrivals(1);
  std::atomic<int> waiting{0};
  OnWaitStarted([&] {
    if (++waiting == 2) gate.Open();
  });

  std::thread first([&] { a->LoadNow(); });
  std::thread second([&] { b->LoadNow(); });
  first.join();
  second.join();

  EXPECT_EQ(a->GetLoadState(), kLoaded);
  EXPECT_EQ(b->GetLoadState(), kLoaded);
  WaitUntilLoaded(*y);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.front(), "load x");
  EXPECT_THAT(std::vector<std::string>(events.begin() + 1, events.end() - 1),
              UnorderedElementsAre("load a", "load b"));
  EXPECT_EQ(events.back(), "load y");
}

TEST_F(LoaderTest, WaitingLoadWithANullDeviceReturnsAtOnceNotLoaded) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  TLoader::SetNullDeviceQuery([] { return true; });
  x->LoadNow();
  EXPECT_EQ(x->GetLoadState(), kNotLoaded);
}

TEST_F(LoaderTest, WaitingLoadAfterTheLoaderStoppedReturnsAtOnce) {
  loader_->StopAndWait();
  auto x = Make("x");
  x->LoadNow();
  EXPECT_EQ(x->GetLoadState(), kNotLoaded);
}

// A loader late with a long item holds a waiting load up to the request to end's grace, not past it: the
// frame loop that waits must get back to its top and shut down in order. The caller goes on with the
// asset as it is, so the loader must not load it afterwards behind the caller's back.
TEST_F(LoaderTest, WaitingLoadBehindALongItemGivesUpOnceARequestToEndIsOverdue) {
  TGate& gate = NewGate();
  auto slow = Make("slow", &gate);
  auto x = Make("x");
  slow->Load(false);
  gate.WaitForArrivals(1);
  RequestTermination();
  std::future<int> waited = std::async(std::launch::async, [&] {
    const int startMs = GetMonotonicMs();
    x->LoadNow();
    return TimeDiff(GetMonotonicMs(), startMs);
  });
  // The bound only catches a wait that would last as long as the item.
  const bool gaveUp = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(gaveUp) << "the waiting load still waits for the loader";
  if (gaveUp) {
    EXPECT_GE(waited.get(), kTerminationGraceMs);
    EXPECT_EQ(x->GetLoadState(), kNotLoaded);
    EXPECT_EQ(slow->GetLoadState(), kNotLoaded);  // still in progress
  }
  gate.Open();
  if (!gaveUp) waited.wait();
  ResetTermination();
  // An item queued after x shows that the loader has gone past where x stood.
  auto after = Make("after");
  after->Load(false);
  WaitUntilLoaded(*after);
  EXPECT_EQ(x->LoadCount(), 0);
  EXPECT_THAT(Events(), ElementsAre("load slow", "load after"));
}

// The asset a waiting load asks for is the loader's item in progress: the caller could not use it safely
// before that load ends, request to end or not.
TEST_F(LoaderTest, WaitingLoadOfTheItemInProgressWaitsForItPastAnOverdueRequestToEnd) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  x->Load(false);
  gate.WaitForArrivals(1);
  RequestTermination();
  std::future<void> waited = std::async(std::launch::async, [&] { x->LoadNow(); });
  WaitUntil([] { return PollTermination() == TTerminationStage::kOverdue; });
  // A waiting load that gave up would return within a few polls of the request being overdue.
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  gate.Open();
  waited.wait();
  ResetTermination();
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 1);
}

TEST_F(LoaderTest, WaitingLoadOnTheLoaderThreadQueuesTheAsset) {
  auto outer = Make("outer");
  auto inner = Make("inner");
  std::optional<TAssetLoadState> seenInside;
  outer->SetDuringLoad([&] {
    inner->LoadNow();
    seenInside = inner->GetLoadState();
  });
  outer->Load(false);
  WaitUntilLoaded(*inner);

  EXPECT_EQ(seenInside, kNotLoaded);
  EXPECT_EQ(inner->GetLoadState(), kLoaded);
  EXPECT_THAT(Events(), ElementsAre("load outer", "load inner"));
}

TEST_F(LoaderTest, FinishedAssetsAreReleasedOnTheMainThreadOnly) {
  auto first = Make("first");
  auto second = Make("second");
  // The loader thread asks for the release too: it must leave the list alone.
  second->SetDuringLoad([this] { loader_->ReleaseFinished(); });
  std::weak_ptr<TAsset> firstWatch = first;
  first->Load(false);
  second->Load(false);
  first.reset();
  WaitUntilLoaded(*second);
  EXPECT_FALSE(firstWatch.expired());

  manager_->Update();
  EXPECT_TRUE(firstWatch.expired());
  const auto destroyed = journal_->DestroyedOn();
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0].first, "first");
  EXPECT_EQ(destroyed[0].second, std::this_thread::get_id());
}

TEST_F(LoaderTest, AbortedLoadIsQueuedAgainAndReloadsWhenTheChangeEnds) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  auto next = Make("next");
  std::vector<bool> abortSeen;
  x->SetDuringLoad([&] { abortSeen.push_back(loader_->ShouldAbortLoad()); });
  x->Load(false);
  next->Load(false);
  gate.WaitForArrivals(1);

  loader_->BeginAbortAndRequeue();
  EXPECT_FALSE(loader_->ShouldAbortLoad()) << "only work on the loader thread gives up";
  gate.Open();
  WaitUntil([&] { return next->LoadCount() >= 1; });  // x has gone back into the queue
  EXPECT_EQ(x->GetLoadState(), kNotLoaded);

  // No new request: ending the change alone must bring x back.
  loader_->EndAbortAndRequeue();
  WaitUntilLoaded(*x);
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 2);
  EXPECT_EQ(abortSeen, (std::vector<bool>{true, false}));
}

TEST_F(LoaderTest, ALoadThatGaveUpIsQueuedAgainAlsoWhenTheChangeEndsBeforeTheLoadDoes) {
  TGate& started = NewGate();
  TGate& changeEnded = NewGate();
  auto x = Make("x", &started);
  std::vector<bool> abortSeen;
  x->SetDuringLoad([&] {
    abortSeen.push_back(loader_->ShouldAbortLoad());
    changeEnded.Pass();
  });
  x->Load(false);
  started.WaitForArrivals(1);

  loader_->BeginAbortAndRequeue();
  started.Open();
  changeEnded.WaitForArrivals(1);  // the load has given up its device work
  loader_->EndAbortAndRequeue();
  changeEnded.Open();

  // What it gave up (a device texture, say) is made by the next load, with no new request.
  WaitUntilLoaded(*x);
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 2);
  EXPECT_EQ(abortSeen, (std::vector<bool>{true, false}));
}

TEST_F(LoaderTest, AbortFlagLastsUntilTheOutermostChangeEndsOrTheNextLoad) {
  loader_->BeginAbortAndRequeue();
  loader_->BeginAbortAndRequeue();  // a device reset inside a display-mode change
  loader_->EndAbortAndRequeue();
  EXPECT_TRUE(loader_->IsAbortAndRequeueSet());
  loader_->EndAbortAndRequeue();
  EXPECT_FALSE(loader_->IsAbortAndRequeueSet());

  loader_->BeginAbortAndRequeue();
  auto x = Make("x");
  x->Load(false);
  EXPECT_FALSE(loader_->IsAbortAndRequeueSet());
  loader_->EndAbortAndRequeue();
  WaitUntilLoaded(*x);
}

TEST_F(LoaderTest, DeviceLossPausesAndTheResetResumesTheRequeuedLoad) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  x->Load(false);
  gate.WaitForArrivals(1);
  std::thread opener([&] {
    WaitUntil([&] { return !loader_->IsDeviceReady(); });
    gate.Open();
  });

  loader_->PauseForDeviceLoss();  // returns once the item in progress is done
  opener.join();
  EXPECT_EQ(x->GetLoadState(), kNotLoaded);
  EXPECT_EQ(x->LoadCount(), 1);

  loader_->ResumeAfterDeviceReset();
  EXPECT_TRUE(loader_->IsDeviceReady());
  WaitUntilLoaded(*x);
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 2);
}

TEST_F(LoaderTest, WaitingLoadWhileHoldingTheLoaderPausedReturnsAtOnce) {
  TLogCapture log;
  auto x = Make("x");
  loader_->PauseForDeviceLoss();
  x->LoadNow();
  EXPECT_EQ(x->GetLoadState(), kNotLoaded);
  ASSERT_EQ(log.Texts().size(), 1u);
  EXPECT_THAT(log.Texts()[0], HasSubstr("paused for a device reset"));

  loader_->ResumeAfterDeviceReset();
  WaitUntilLoaded(*x);
  EXPECT_EQ(x->GetLoadState(), kLoaded);
}

TEST_F(LoaderTest, ShutDownWhilePausedForADeviceLossEnds) {
  loader_->PauseForDeviceLoss();
  manager_.reset();
  EXPECT_EQ(TLoader::GetInstance(), nullptr);
}

}  // namespace
}  // namespace TS50
