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
  ASSERT_TRUE(gate.WaitForArrivals(1));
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
  ASSERT_TRUE(gate.WaitForArrivals(1));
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
  ASSERT_TRUE(gate.WaitForArrivals(1));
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
  ASSERT_TRUE(gate.WaitForArrivals(1));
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
  ASSERT_TRUE(gate.WaitForArrivals(1));
  RequestTermination();
  std::future<void> waited = std::async(std::launch::async, [&] { x->LoadNow(); });
  EXPECT_TRUE(WaitUntil([] { return PollTermination() == TTerminationStage::kOverdue; }, "the request to end to be overdue"));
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
  ASSERT_TRUE(gate.WaitForArrivals(1));

  loader_->BeginAbortAndRequeue();
  EXPECT_FALSE(loader_->ShouldAbortLoad()) << "only work on the loader thread gives up";
  gate.Open();
  // x has gone back into the queue
  ASSERT_TRUE(WaitUntil([&] { return next->LoadCount() >= 1; }, "the next item's load"));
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
  ASSERT_TRUE(started.WaitForArrivals(1));

  loader_->BeginAbortAndRequeue();
  started.Open();
  ASSERT_TRUE(changeEnded.WaitForArrivals(1));  // the load has given up its device work
  loader_->EndAbortAndRequeue();
  changeEnded.Open();

  // What it gave up (a device texture, say) is made by the next load, with no new request.
  WaitUntilLoaded(*x);
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(x->LoadCount(), 2);
  EXPECT_EQ(abortSeen, (std::vector<bool>{true, false}));
}

// Loads asked for during a change (the reset queues reloads, and may wait for images of its own) leave
// it in force: the item it caught still gives up.
TEST_F(LoaderTest, AbortFlagLastsUntilTheOutermostChangeEnds) {
  loader_->BeginAbortAndRequeue();
  loader_->BeginAbortAndRequeue();  // a device reset inside a display-mode change
  loader_->EndAbortAndRequeue();
  EXPECT_TRUE(loader_->IsAbortAndRequeueSet());
  auto plain = Make("plain");
  auto waited = Make("waited");
  plain->Load(false);
  waited->LoadNow();
  EXPECT_TRUE(loader_->IsAbortAndRequeueSet());
  loader_->EndAbortAndRequeue();
  EXPECT_FALSE(loader_->IsAbortAndRequeueSet());
  WaitUntilLoaded(*plain);
  EXPECT_EQ(waited->GetLoadState(), kLoaded);
}

// A display switch met by a load in progress, as the platform makes one: the loss waits for the item,
// the change begins and the reset resumes the loader. Loads asked for before and during the switch run
// before the change ends; each item the switch catches is loaded once more, after it, and none is
// loaded while the device is lost.
TEST_F(LoaderTest, LoadsAskedForDuringADisplaySwitchRunBeforeItEnds) {
  TGate& gate = NewGate();
  auto held = Make("held", &gate);
  auto queued = Make("queued");
  auto asked = Make("asked");
  // Each does device work, which gives up during the change, so that it is loaded again after it.
  std::atomic<int> gaveUp{0};
  for (const auto& asset : {held, queued, asked}) {
    asset->SetDuringLoad([&] {
      if (loader_->ShouldAbortLoad()) ++gaveUp;
    });
  }
  held->Load(false);
  queued->Load(false);
  ASSERT_TRUE(gate.WaitForArrivals(1));
  std::thread opener([&] {
    WaitUntil([&] { return !loader_->IsDeviceReady(); }, "the device loss");
    gate.Open();
  });
  loader_->PauseForDeviceLoss();  // returns once the held item is done
  opener.join();
  EXPECT_THAT(Events(), ElementsAre("load held")) << "loaded while the device was lost";
  asked->Load(false);  // behind the held item, which went back into the queue

  loader_->BeginAbortAndRequeue();
  loader_->ResumeAfterDeviceReset();
  EXPECT_TRUE(WaitUntil([&] { return gaveUp.load() == 2; }, "the loads asked for during the switch to give up"));
  EXPECT_EQ(asked->LoadCount(), 1);
  EXPECT_EQ(held->LoadCount(), 1) << "the item the switch caught was loaded again during it";
  loader_->EndAbortAndRequeue();

  for (const auto& asset : {held, queued, asked}) WaitUntilLoaded(*asset);
  EXPECT_THAT(Events(),
              ElementsAre("load held", "load queued", "load asked", "load held", "load queued", "load asked"));
}

// A display change whose reset waits for a load of its own (images the renderer builds from) while the
// loader holds a long item: the item gives up as the change asks, so the change ends while it is still
// held, and it loads whole afterwards.
TEST_F(LoaderTest, AChangeWaitingForALoadOfItsOwnDoesNotWaitForTheItemInProgress) {
  TGate& gate = NewGate();
  auto held = Make("held");
  auto own = Make("own");
  std::atomic<int> gaveUp{0};
  held->SetDuringLoad([&] {
    if (!gate.PassUnless([&] { return loader_->ShouldAbortLoad(); })) ++gaveUp;
  });
  held->Load(false);
  ASSERT_TRUE(gate.WaitForArrivals(1));

  std::future<void> change = std::async(std::launch::async, [&] {
    loader_->BeginAbortAndRequeue();
    own->LoadNow();
    loader_->EndAbortAndRequeue();
  });
  const bool ended = change.wait_for(kTestPatience) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the change still waits for the held item";
  if (ended) {
    EXPECT_EQ(own->GetLoadState(), kLoaded);
    EXPECT_EQ(own->LoadCount(), 1);
    EXPECT_EQ(gaveUp.load(), 1);
    EXPECT_TRUE(gate.WaitForArrivals(2)) << "the held item is loaded again after the change";
  }
  gate.Open();
  change.wait();
  WaitUntilLoaded(*held);
  EXPECT_EQ(held->GetLoadState(), kLoaded);
}

// The change's own waiting load may ask for an item the change already sent back: it is loaded then,
// not after the change, which would wait for ever.
TEST_F(LoaderTest, AWaitingLoadDuringAChangeTakesAnItemTheChangeSentBack) {
  auto x = Make("x");
  std::atomic<int> gaveUp{0};
  std::atomic<int> wentOn{0};
  x->SetDuringLoad([&] { ++(loader_->ShouldAbortLoad() ? gaveUp : wentOn); });
  loader_->BeginAbortAndRequeue();
  x->Load(false);
  ASSERT_TRUE(WaitUntil([&] { return gaveUp.load() == 1; }, "x to give up"));

  std::future<void> waited = std::async(std::launch::async, [&] { x->LoadNow(); });
  EXPECT_EQ(waited.wait_for(kTestPatience), std::future_status::ready) << "the waiting load never ended";
  loader_->EndAbortAndRequeue();
  waited.wait();
  EXPECT_EQ(x->GetLoadState(), kLoaded);
  EXPECT_EQ(gaveUp.load(), 1);
  EXPECT_EQ(wentOn.load(), 1);
}

TEST_F(LoaderTest, DeviceLossPausesAndTheResetResumesTheRequeuedLoad) {
  TGate& gate = NewGate();
  auto x = Make("x", &gate);
  x->Load(false);
  ASSERT_TRUE(gate.WaitForArrivals(1));
  std::thread opener([&] {
    WaitUntil([&] { return !loader_->IsDeviceReady(); }, "the device loss");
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
