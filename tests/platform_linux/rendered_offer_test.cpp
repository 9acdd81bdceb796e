// Data we offer made only when asked for (a kept image's bitmap), read by
// other programs over their own connections: how often it is made, who
// waits for it, and how many may read at once.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/linux/selection_engine.h"
#include "platform/linux/xlib.h"
#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary::x11 {
namespace {

using namespace std::chrono_literals;
using tessary::testing::eventually;
using tessary::testing::noise;

constexpr const char* kTarget = "application/x-tessary-rendered";

// How a rendering told to fail fails.
enum class Failure { gives_nothing, out_of_memory, throws_an_error, throws_anything };

// Made as a kept image's bitmap is: counted as it starts, held back until
// let go when the test wants it slow, failing the first times when told to.
struct Renderer {
  explicit Renderer(std::string bytes) : data(std::move(bytes)) {}

  SharedBytes render() {
    ++renders;
    {
      std::unique_lock lock(mu);
      changed.wait(lock, [this] { return !held; });
    }
    if (failures > 0) {
      --failures;
      switch (failure.load()) {
        case Failure::gives_nothing:
          return nullptr;
        case Failure::out_of_memory:
          throw std::bad_alloc();
        case Failure::throws_an_error:
          throw std::runtime_error("the stored file is damaged");
        case Failure::throws_anything:
          throw 42;
      }
    }
    return std::make_shared<const OfferBuffer>(data.begin(), data.end());
  }
  void hold() {
    std::lock_guard lock(mu);
    held = true;
  }
  void let_go() {
    {
      std::lock_guard lock(mu);
      held = false;
    }
    changed.notify_all();
  }

  const std::string data;
  std::atomic<int> renders{0};
  std::atomic<int> failures{0};
  std::atomic<Failure> failure{Failure::gives_nothing};
  std::mutex mu;
  std::condition_variable changed;
  bool held = false;
};

// Another program reading the clipboard over a connection of its own, one
// window per request, so that a refusal still says which request it was.
class Reader {
 public:
  explicit Reader(std::size_t requests = 1) : requests_(requests) {
    display_ = XOpenDisplay(nullptr);
    property_ = XInternAtom(display_, "TESSARY_READ", False);
    incr_ = XInternAtom(display_, "INCR", False);
    for (Request& r : requests_) {
      r.window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(display_, r.window, PropertyChangeMask);
    }
    XSync(display_, False);
  }
  ~Reader() { XCloseDisplay(display_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Once it returns, the server has passed the request on to the owner.
  void ask(const std::string& target, std::size_t i = 0) {
    Request& r = requests_[i];
    const Window window = r.window;
    r = Request{};
    r.window = window;
    XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False),
                      XInternAtom(display_, target.c_str(), False), property_, r.window, CurrentTime);
    XSync(display_, False);
  }

  // Destroys the window of request `i`, as a program closing it does.
  void close_window(std::size_t i = 0) {
    XDestroyWindow(display_, requests_[i].window);
    XSync(display_, False);
  }

  // The property request `i` was answered in (None: refused); nothing when
  // no answer came in `wait`.
  std::optional<Atom> answer(std::size_t i = 0, std::chrono::milliseconds wait = 20s) {
    Request& r = requests_[i];
    if (!until([&] { return r.answer.has_value(); }, wait)) return std::nullopt;
    return r.answer;
  }

  // The answer to request `i` if the server sent one before answering a
  // round trip of this client's, made now.
  std::optional<Atom> answer_by_now(std::size_t i = 0) {
    XSync(display_, False);
    return answer(i, std::chrono::milliseconds(0));
  }

  // Takes the answer in: whole, or the INCR announcement, which has the
  // owner send the first piece. False when it was refused or never came.
  bool begin(std::size_t i = 0) {
    const auto a = answer(i);
    if (!a || *a == None) return false;
    Request& r = requests_[i];
    r.seen = r.new_values;
    auto [type, bytes] = take(r);
    r.incr = type == incr_;
    r.done = !r.incr;
    if (r.done) r.got = std::move(bytes);
    return true;
  }

  // Waits for the next INCR piece and takes it, which asks for the one
  // after; its size (0: the end), or nothing when none came in `wait`.
  std::optional<std::size_t> take_piece(std::size_t i = 0, std::chrono::milliseconds wait = 20s) {
    Request& r = requests_[i];
    if (!until([&] { return r.new_values > r.seen; }, wait)) return std::nullopt;
    r.seen = r.new_values;
    auto [type, bytes] = take(r);
    r.got += bytes;
    r.done = bytes.empty();
    return bytes.size();
  }

  // The data answered to request `i`, whole.
  std::optional<std::string> data(std::size_t i = 0) {
    Request& r = requests_[i];
    if (!r.incr && !r.done && !begin(i)) return std::nullopt;
    while (!r.done) {
      if (!take_piece(i)) return std::nullopt;
    }
    return r.got;
  }

 private:
  struct Request {
    Window window = None;
    std::optional<Atom> answer;
    int new_values = 0;  // pieces the owner has written
    int seen = 0;        // of them, those taken
    bool incr = false;
    bool done = false;
    std::string got;
  };

  bool until(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    return eventually(
        [&] {
          while (XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            for (Request& r : requests_) {
              if (ev.type == SelectionNotify && ev.xselection.requestor == r.window) {
                r.answer = ev.xselection.property;
              }
              if (ev.type == PropertyNotify && ev.xproperty.window == r.window &&
                  ev.xproperty.state == PropertyNewValue && ev.xproperty.atom == property_) {
                ++r.new_values;
              }
            }
          }
          return done();
        },
        wait);
  }

  // Reads and deletes the property.
  std::pair<Atom, std::string> take(const Request& r) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* bytes = nullptr;
    XGetWindowProperty(display_, r.window, property_, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &n,
                       &after, &bytes);
    std::string got;
    if (bytes != nullptr) {
      if (format == 8) got.assign(reinterpret_cast<char*>(bytes), n);
      XFree(bytes);
    }
    XFlush(display_);
    return {type, got};
  }

  Display* display_;
  Atom property_, incr_;
  std::vector<Request> requests_;
};

class RenderedOffer : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    // Readers here read one after another while the others wait: a peer's
    // silence is allowed for long.
    start_engine(EngineTimeouts{10s, 10s});
  }
  // An engine is never left waiting for a rendering held back.
  void TearDown() override { renderer->let_go(); }

  void start_engine(EngineTimeouts timeouts, ServeCaps caps = {}) {
    engine.reset();
    auto e = SelectionEngine::start(nullptr, timeouts, [this](const std::string& line) {
      std::lock_guard lock(reports_mu);
      reports += line + "\n";
    }, caps);
    ASSERT_TRUE(e) << e.error();
    engine = std::move(*e);
  }

  void offer_rendered() {
    OfferedData data;
    data.render = [r = renderer] { return r->render(); };
    ASSERT_TRUE(engine->own(Offer{{kTarget, std::move(data)}}));
  }

  // Sent after every request asked before it, the answer to TARGETS also
  // says that the engine has taken those in.
  void targets_answered() {
    Reader lister;
    lister.ask("TARGETS");
    const auto listed = lister.answer();
    ASSERT_TRUE(listed) << "TARGETS was not answered";
    EXPECT_NE(*listed, static_cast<Atom>(None)) << "TARGETS was refused";
  }

  // Asks for the rendered target and says whether the request was taken in
  // to wait for the rendering held back, rather than refused at once.
  bool waits_after_asking(Reader& reader) {
    reader.ask(kTarget);
    // A refusal is sent before the answer to a later TARGETS.
    targets_answered();
    return !reader.answer(0, 200ms).has_value();
  }

  std::string reported() {
    std::lock_guard lock(reports_mu);
    return reports;
  }

  // Past one INCR piece: a transfer holds the rendering while it is read.
  std::shared_ptr<Renderer> renderer = std::make_shared<Renderer>(noise(1024 * 1024 + 3, 29));
  // Before the engine, which reports until it is gone.
  std::mutex reports_mu;
  std::string reports;
  std::unique_ptr<SelectionEngine> engine;
};

TEST_F(RenderedOffer, ReadersAtOnceShareOneRenderingAndTargetsIsAnsweredMeanwhile) {
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  std::vector<std::unique_ptr<Reader>> readers;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(std::make_unique<Reader>());
    readers.back()->ask(kTarget);
  }
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  ASSERT_NO_FATAL_FAILURE(targets_answered());
  renderer->let_go();

  // Every transfer has begun and holds the rendering, which our own read
  // of the target takes too.
  for (auto& r : readers) ASSERT_TRUE(r->begin()) << "a reader was refused";
  auto own = engine->convert(kTarget);
  ASSERT_TRUE(own) << own.error();
  EXPECT_TRUE(std::string(own->begin(), own->end()) == renderer->data);
  for (auto& r : readers) {
    auto got = r->data();
    ASSERT_TRUE(got) << "a transfer stopped";
    EXPECT_TRUE(*got == renderer->data) << got->size() << " bytes";
  }
  EXPECT_EQ(renderer->renders, 1);
}

TEST_F(RenderedOffer, OurOwnReadWaitsForTheRenderingElsewhere) {
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  auto own = std::async(std::launch::async, [&] { return engine->convert(kTarget); });
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  ASSERT_NO_FATAL_FAILURE(targets_answered());
  renderer->let_go();
  auto got = own.get();
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(std::string(got->begin(), got->end()) == renderer->data);
}

// A program's windows count together; requests waiting for the rendering
// hold their place as transfers do, and give it back when they end.
TEST_F(RenderedOffer, RequestsPastTheCapsAreRefusedAtOnce) {
  start_engine(EngineTimeouts{10s, 10s}, ServeCaps{2, 3});
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  Reader first(3), second, third;
  for (std::size_t i = 0; i < 3; ++i) first.ask(kTarget, i);
  EXPECT_EQ(first.answer(2), static_cast<Atom>(None)) << "a program's third request was not refused";
  second.ask(kTarget);
  third.ask(kTarget);
  EXPECT_EQ(third.answer(), static_cast<Atom>(None)) << "a request past the total was not refused";
  // Had it been answered at once, that answer would have been sent before
  // the third's refusal, which came.
  EXPECT_EQ(first.answer_by_now(0), std::nullopt) << "a request within the caps did not wait for its rendering";

  renderer->let_go();
  for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(first.data(i) == renderer->data);
  EXPECT_TRUE(second.data() == renderer->data);
  // Their places are free again.
  third.ask(kTarget);
  EXPECT_TRUE(third.data() == renderer->data);
}

// A program that goes, or closes the window it asked with, gives its place
// back at once, while the rendering it waited for is still being made.
enum class Going { connection_closed, window_closed };
class ReaderThatGoes : public RenderedOffer, public ::testing::WithParamInterface<Going> {};

TEST_P(ReaderThatGoes, WhileWaitingLeavesItsPlace) {
  // No deadline gives the place back meanwhile.
  start_engine(EngineTimeouts{.peer = 10s, .transfer = 10s, .rendering = 120s}, ServeCaps{1, 1});
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  // Connected first: the server would give a client connecting later the
  // ids of the one that went.
  Reader next;
  auto gone = std::make_unique<Reader>();
  gone->ask(kTarget);
  // Its request waits: the rendering has begun.
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  EXPECT_FALSE(waits_after_asking(next)) << "a request past the cap was not refused";
  if (GetParam() == Going::connection_closed) gone.reset();
  else gone->close_window();

  // The server tells us of the going in its own time: asked before, the
  // request is still refused.
  ASSERT_TRUE(eventually([&] { return waits_after_asking(next); }, 20s))
      << "its place was not given back while the rendering was made";
  renderer->let_go();
  EXPECT_TRUE(next.data() == renderer->data);
  EXPECT_EQ(renderer->renders, 1);
}

INSTANTIATE_TEST_SUITE_P(Goings, ReaderThatGoes, ::testing::Values(Going::connection_closed, Going::window_closed),
                         [](const auto& info) {
                           return info.param == Going::connection_closed ? "ConnectionClosed" : "WindowClosed";
                         });

// A rendering that never ends holds no place past the wait allowed.
TEST_F(RenderedOffer, RequestWaitingPastTheDeadlineIsRefusedAndLeavesItsPlace) {
  start_engine(EngineTimeouts{.peer = 10s, .transfer = 10s, .rendering = 3s}, ServeCaps{1, 1});
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  Reader first, next;
  first.ask(kTarget);
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  EXPECT_EQ(first.answer(0, 20s), static_cast<Atom>(None)) << "a request waited past its deadline";
  ASSERT_TRUE(waits_after_asking(next)) << "the refused request kept its place";
  // The rendering under way serves it.
  renderer->let_go();
  EXPECT_TRUE(next.data() == renderer->data);
  EXPECT_EQ(renderer->renders, 1);
}

TEST_F(RenderedOffer, TricklingReaderIsDroppedAtTheTransferDeadline) {
  start_engine(EngineTimeouts{.peer = 5s, .sending = 3s});
  // 32 pieces: a piece a second would take half a minute.
  const std::string data = noise(8 * 1024 * 1024, 31);
  auto bytes = std::make_shared<const OfferBuffer>(data.begin(), data.end());
  ASSERT_TRUE(engine->own(Offer{{kTarget, OfferedData{"", bytes, {}}}}));
  Reader slow;
  slow.ask(kTarget);
  ASSERT_TRUE(slow.begin());
  ASSERT_EQ(engine->transfers_in_flight(), 1u);
  std::size_t pieces = 0;
  // Never silent for as long as a reader may be.
  const bool dropped = eventually(
      [&] {
        std::this_thread::sleep_for(1s);
        if (slow.take_piece(0, 1s)) ++pieces;
        return engine->transfers_in_flight() == 0;
      },
      20s);
  EXPECT_TRUE(dropped) << "still sending after " << pieces << " pieces";
  EXPECT_LT(pieces, 32u);
}

// Refused with those waiting on it, in one line that says why; the engine
// goes on and the next request makes it anew.
struct FailureCase {
  const char* name;
  Failure failure;
  const char* why;
};

class FailingRendering : public RenderedOffer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingRendering, RefusesTheWaitingAndTheEngineGoesOn) {
  renderer->failures = 1;
  renderer->failure = GetParam().failure;
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  Reader first, second;
  first.ask(kTarget);
  second.ask(kTarget);
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  ASSERT_NO_FATAL_FAILURE(targets_answered());
  renderer->let_go();
  EXPECT_EQ(first.answer(), static_cast<Atom>(None));
  EXPECT_EQ(second.answer(), static_cast<Atom>(None));
  const std::string line =
      std::string("could not serve ") + kTarget + " to the programs that asked for it: " + GetParam().why + "\n";
  const std::string lines = reported();
  EXPECT_NE(lines.find(line), std::string::npos) << lines;
  EXPECT_EQ(lines.find("could not serve"), lines.rfind("could not serve")) << lines;

  first.ask(kTarget);
  EXPECT_TRUE(first.data() == renderer->data);
  EXPECT_EQ(renderer->renders, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingRendering,
    ::testing::Values(FailureCase{"GivesNothing", Failure::gives_nothing, "it could not be made"},
                      FailureCase{"OutOfMemory", Failure::out_of_memory, "out of memory"},
                      FailureCase{"ThrowsAnError", Failure::throws_an_error, "the stored file is damaged"},
                      FailureCase{"ThrowsAnything", Failure::throws_anything, "an unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the selection holds now is not what they asked for.
TEST_F(RenderedOffer, ChangeOfOfferRefusesTheWaitingAtOnce) {
  renderer->hold();
  ASSERT_NO_FATAL_FAILURE(offer_rendered());
  Reader waiting;
  waiting.ask(kTarget);
  ASSERT_TRUE(eventually([&] { return renderer->renders > 0; }));
  ASSERT_NO_FATAL_FAILURE(targets_answered());
  ASSERT_TRUE(engine->own(Offer{{"UTF8_STRING", OfferedData{"", std::make_shared<const OfferBuffer>(5, 'x'), {}}}}));
  EXPECT_EQ(waiting.answer(), static_cast<Atom>(None));
}

}  // namespace
}  // namespace tessary::x11
