// What a still frame costs: the sample game standing in its workshop, full screen on a 1280 x 1024 X
// screen of its own (Xvfb), against the least a program can do to show a still picture there: one
// unchanging 1024 x 768 texture scaled to the screen by SDL's default renderer, presented 600 times
// (this program itself, started again with kStillPictureSwitch). CPU seconds a frame of each, all
// threads counted, with the share of each kind of thread; the game's must not exceed the picture's.
// The picture proves it drew: a clear to a marker colour and then the picture itself are read back at
// the screen's centre around the measured frames, and a run that did not draw both is measured again.
//
// The game runs at the display's pace (full screen presents wait for each refresh of a 60 Hz display):
// it is measured over the time of 600 such frames, once its room has been up for a while, and its frames
// then are counted from the frame rates it writes to its log file ("fps: <rate>" lines) over that time.
//
// Then the game minimized: in a window this time (openbox, the window manager started for it on the same
// screen, leaves a full-screen window there as it is), activated and then minimized. Over the same time it
// should draw nothing, so its CPU is counted a refresh of the display, and must be at most a tenth of the
// still workshop's a frame.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/median_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStillPictureSwitch[] = "--still-picture";
constexpr char kScreenSize[] = "1280x1024x24";
constexpr int kFrames = 600;
constexpr int kPictureWidth = 1024;
constexpr int kPictureHeight = 768;
// The game's room is given this long to settle (its atlas built, its music started) before measuring.
constexpr int kSettleMs = 3000;
constexpr int kRefreshHz = 60;
constexpr int kStartLimitMs = 60000;
// How often the still picture is measured before it gives up on drawing.
constexpr int kPictureAttempts = 5;
// The still picture's colour at the screen's centre: the texture's (512, 384), and how far scaling may
// move it; the marker's.
constexpr int kCentreRed = 127, kCentreGreen = 127, kCentreBlue = 0;
constexpr int kMarkerRed = 255, kMarkerGreen = 0, kMarkerBlue = 255;
constexpr int kColourSlack = 8;
// The minimized game's CPU a refresh at most this share of the still workshop's a frame.
constexpr double kMinimizedGoal = 0.1;

// CPU seconds by kind of thread (the thread's name with its digits left out), and in all.
struct TCpuUse {
  std::map<std::string, double> byThread;
  double total = 0.0;
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string KindOfThread(std::string name) {
  while (!name.empty() && (name.back() == '\n' || std::isdigit(static_cast<unsigned char>(name.back())))) name.pop_back();
  return name;
}

// Every thread of the process as it stands: user plus system time.
TCpuUse ThreadTimes(pid_t pid) {
  TCpuUse use;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string stat = ReadWhole(task.path() / "stat");
    // The fields after the name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double user = 0.0, system = 0.0;
    // Fields 3 to 15: state ... utime (14) stime (15).
    for (int number = 3; number <= 15 && fields >> field; ++number) {
      if (number == 14) user = std::stod(field);
      if (number == 15) system = std::stod(field);
    }
    const double seconds = (user + system) * tick;
    const bool main = task.path().filename() == std::to_string(pid);
    use.byThread[main ? "main" : KindOfThread(ReadWhole(task.path() / "comm"))] += seconds;
    use.total += seconds;
  }
  return use;
}

TCpuUse Difference(const TCpuUse& later, const TCpuUse& earlier) {
  TCpuUse use = later;
  for (const auto& [kind, seconds] : earlier.byThread) use.byThread[kind] -= seconds;
  use.total -= earlier.total;
  return use;
}

void PrintUse(const TCpuUse& use, double frames) {
  for (const auto& [kind, seconds] : use.byThread) {
    if (seconds <= 0.0) continue;
    std::printf("  threads \"%s\": %.3f ms a frame (%.0f%%)\n", kind.c_str(), seconds / frames * 1000.0,
                use.total > 0.0 ? seconds / use.total * 100.0 : 0.0);
  }
}

// Whether the renderer's target shows that colour at its centre.
bool CentreShows(SDL_Renderer* renderer, int red, int green, int blue) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return false;
  const SDL_Rect centre{width / 2, height / 2, 1, 1};
  Uint32 pixel = 0;
  if (SDL_RenderReadPixels(renderer, &centre, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return false;
  const auto near = [](Uint32 value, int expected) { return std::abs(static_cast<int>(value & 0xFF) - expected) <= kColourSlack; };
  return near(pixel >> 16, red) && near(pixel >> 8, green) && near(pixel, blue);
}

// Waits (10 s at most) until the window is on the screen: before it is, nothing may be drawn.
void WaitUntilExposed() {
  bool exposed = false;
  for (int waited = 0; !exposed && waited < kStartLimitMs / 6; waited += 10) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      exposed = exposed || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED);
    }
    if (!exposed) SDL_Delay(10);
  }
}

// The still picture: what this program does when started with kStillPictureSwitch. Prints its CPU
// seconds for the 600 frames as "total <seconds>" and then "thread <kind> <seconds>" lines, and the
// attempts it took to measure frames that drew ("attempts <n>"); fails when none did.
int ShowStillPicture() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("still picture", 0, 0, kPictureWidth, kPictureHeight,
                                        SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STATIC, kPictureWidth, kPictureHeight)
                                             : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<Uint32> pixels(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) pixels[static_cast<std::size_t>(y) * kPictureWidth + x] = 0xFF000000u | (x * 255 / kPictureWidth) << 16 | (y * 255 / kPictureHeight) << 8;
  }
  SDL_UpdateTexture(texture, nullptr, pixels.data(), kPictureWidth * 4);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  const auto frame = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  };
  // Frames count once the window is on the screen, and after a few that set the renderer up. A clear to
  // the marker before them, read back, proves that drawing lands; each measured frame then reads its
  // centre back before it is presented, so that it is drawn (a renderer may defer drawing, or skip it for
  // a window it takes as unseen) and shows the picture.
  int attempt = 1;
  TCpuUse use;
  for (;; ++attempt) {
    WaitUntilExposed();
    for (int i = 0; i < 30; ++i) frame();
    SDL_SetRenderDrawColor(renderer, kMarkerRed, kMarkerGreen, kMarkerBlue, 255);
    SDL_RenderClear(renderer);
    const bool markerDrawn = CentreShows(renderer, kMarkerRed, kMarkerGreen, kMarkerBlue);
    SDL_RenderPresent(renderer);
    bool pictureDrawn = true;
    const TCpuUse before = ThreadTimes(getpid());
    for (int i = 0; i < kFrames; ++i) {
      SDL_Event event;
      while (SDL_PollEvent(&event) != 0) {
      }
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      pictureDrawn = CentreShows(renderer, kCentreRed, kCentreGreen, kCentreBlue) && pictureDrawn;
      SDL_RenderPresent(renderer);
    }
    use = Difference(ThreadTimes(getpid()), before);
    if (markerDrawn && pictureDrawn) break;
    std::fprintf(stderr, "attempt %d drew nothing that could be read back (marker %s, picture %s)\n", attempt,
                 markerDrawn ? "drawn" : "missing", pictureDrawn ? "drawn" : "missing");
    if (attempt == kPictureAttempts) return 1;
  }
  std::printf("renderer %s\nattempts %d\ntotal %.6f\n", info.name != nullptr ? info.name : "unknown", attempt,
              use.total);
  for (const auto& [kind, seconds] : use.byThread) std::printf("thread %s %.6f\n", kind.c_str(), seconds);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// An X server of this run's own, on the display number it picks.
class TXServer {
 public:
  TXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      dup2(null, STDOUT_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", kScreenSize, "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char number[32] = {};
    const ssize_t got = pid_ > 0 ? read(fds[0], number, sizeof(number) - 1) : -1;
    close(fds[0]);
    if (got > 0) display_ = ":" + std::string(number, static_cast<std::size_t>(got - (number[got - 1] == '\n')));
  }
  ~TXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Starts a program (a path, or a name looked up on PATH) on the display with its standard output and
// error in files.
pid_t Start(const std::vector<std::string>& arguments, const std::string& display, const fs::path& folder,
            const fs::path& output, const fs::path& errors) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
    setenv(variable, folder.c_str(), 1);
  }
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

bool WaitForText(const fs::path& file, const std::string& text, int limitMs, pid_t pid) {
  for (int waited = 0; waited < limitMs; waited += 50) {
    if (ReadWhole(file).find(text) != std::string::npos) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The game's log file, wherever its identity puts it under the data folder.
fs::path FindLogFile(const fs::path& folder) {
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename() == "logfile.txt") return entry->path();
  }
  return {};
}

// Runs a program on the display to its end; true when it succeeded.
bool RunToEnd(const std::vector<std::string>& arguments, const std::string& display, const fs::path& folder) {
  const pid_t pid = Start(arguments, display, folder, folder / "helper.out", folder / "helper.err");
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The still picture's CPU seconds for its 600 frames; 0 when it did not run or drew nothing.
double MeasureStillPicture(const std::string& display, const fs::path& folder, TCpuUse* use, std::string* renderer,
                           int* attempts) {
  const fs::path output = folder / "picture.out";
  const pid_t pid = Start({fs::read_symlink("/proc/self/exe").string(), kStillPictureSwitch}, display, folder, output,
                          folder / "picture.err");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("the still picture did not run: %s\n", ReadWhole(folder / "picture.err").c_str());
    return 0.0;
  }
  std::istringstream lines(ReadWhole(output));
  std::string word;
  while (lines >> word) {
    if (word == "renderer") lines >> *renderer;
    if (word == "attempts") lines >> *attempts;
    if (word == "total") lines >> use->total;
    if (word == "thread") {
      std::string kind;
      double seconds = 0.0;
      lines >> kind >> seconds;
      use->byThread[kind] = seconds;
    }
  }
  return use->total;
}

// The game started on the display (full screen, or in a window), once it shows its workshop; -1 (and why,
// printed) when it did not.
pid_t StartGame(const std::string& display, const fs::path& folder, bool fullScreen) {
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "game";
  const fs::path errors = folder / "game.err";
  const int measureMs = kFrames * 1000 / kRefreshHz;
  // Ended by a signal once measured; the limit only ends a run left behind.
  std::string options = fullScreen ? "options=audiosink=null&fullscreen=1" : "options=audiosink=null&fullscreen=0";
  options += "&quitafterms=" + std::to_string(kStartLimitMs + kSettleMs + measureMs);
  const pid_t pid = Start({program.string(), "--multiple", options}, display, folder, folder / "game.out", errors);
  if (!WaitForText(errors, "Room shown: workshop", kStartLimitMs, pid)) {
    std::printf("the game did not show its workshop: %s\n", ReadWhole(errors).c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// The game's CPU over the time of 600 display frames, from now; the seconds that took.
TCpuUse MeasureFor600Frames(pid_t pid, double* seconds) {
  const TCpuUse before = ThreadTimes(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kFrames * 1000 / kRefreshHz));
  const TCpuUse use = Difference(ThreadTimes(pid), before);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return use;
}

// The game's CPU seconds over the time of 600 frames in its still workshop, and the frames it drew then.
double MeasureGame(const std::string& display, const fs::path& folder, TCpuUse* use, double* frames,
                   std::string* path) {
  const pid_t pid = StartGame(display, folder, true);
  if (pid < 0) return 0.0;
  std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
  const fs::path logFile = FindLogFile(folder);
  const std::size_t logBefore = ReadWhole(logFile).size();
  double seconds = 0.0;
  *use = MeasureFor600Frames(pid, &seconds);
  Stop(pid);
  const std::string log = ReadWhole(folder / "game.err");
  const std::size_t named = log.find("Presenting through");
  *path = named != std::string::npos ? log.substr(named, log.find('\n', named) - named) : "unknown";
  // The rates logged during the measurement (to the log file only, each line after its time).
  const std::string fileLog = ReadWhole(logFile);
  std::istringstream lines(fileLog.substr(std::min(logBefore, fileLog.size())));
  std::string line;
  double rates = 0.0;
  int count = 0;
  while (std::getline(lines, line)) {
    const std::size_t rate = line.find(": fps: ");
    if (rate == std::string::npos) continue;
    rates += std::stod(line.substr(rate + 7));
    ++count;
  }
  if (count == 0) {
    std::printf("the game logged no frame rate while measured\n");
    return 0.0;
  }
  *frames = seconds * rates / count;
  return use->total;
}

// The game's CPU seconds over the time of 600 display frames while its workshop's window is minimized by
// openbox, and the refreshes of the display in that time; 0 when it could not be minimized.
double MeasureMinimizedGame(const std::string& display, const fs::path& folder, TCpuUse* use, double* refreshes) {
  const pid_t manager = Start({"openbox"}, display, folder, folder / "openbox.out", folder / "openbox.err");
  const pid_t pid = StartGame(display, folder, false);
  double cpu = 0.0;
  if (pid >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    const std::string id = std::to_string(pid);
    if (!RunToEnd({"xdotool", "search", "--sync", "--pid", id, "windowactivate", "windowminimize"}, display,
                  folder)) {
      std::printf("the game's window could not be minimized (openbox and xdotool needed): %s\n",
                  ReadWhole(folder / "helper.err").c_str());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs / 3));
      double seconds = 0.0;
      *use = MeasureFor600Frames(pid, &seconds);
      *refreshes = seconds * kRefreshHz;
      cpu = use->total;
    }
    Stop(pid);
  }
  if (manager > 0) Stop(manager);
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kStillPictureSwitch) return ShowStillPicture();
  const std::string goal = "game's CPU a still frame over SDL's present of a still picture";
  const std::string minimizedGoal = "minimized game's CPU a display refresh over the still workshop's a frame";
  TXServer server;
  if (server.Display().empty()) {
    std::printf("Xvfb could not be started\n");
    PrintGoal(goal, 0.0, 1.0, false);
    PrintGoal(minimizedGoal, 0.0, kMinimizedGoal, false);
    return 0;
  }
  char pattern[] = "/tmp/frame_cost_XXXXXX";
  const fs::path folder = mkdtemp(pattern);

  TCpuUse pictureUse;
  std::string renderer = "unknown";
  int attempts = 0;
  const double picture = MeasureStillPicture(server.Display(), folder, &pictureUse, &renderer, &attempts);
  TCpuUse gameUse;
  double frames = 0.0;
  std::string path;
  const double game = MeasureGame(server.Display(), folder, &gameUse, &frames, &path);
  TCpuUse minimizedUse;
  double refreshes = 0.0;
  const double minimized = MeasureMinimizedGame(server.Display(), folder, &minimizedUse, &refreshes);
  fs::remove_all(folder);

  if (picture > 0.0) {
    std::printf("still picture, SDL's default renderer (%s): %.3f ms CPU a frame over %d frames (drawing proven "
                "by read-back, attempt %d)\n",
                renderer.c_str(), picture / kFrames * 1000.0, kFrames, attempts);
    PrintUse(pictureUse, kFrames);
  }
  if (game > 0.0) {
    std::printf("game, workshop still, full screen %s: %.3f ms CPU a frame over %.0f frames (%s)\n", kScreenSize,
                game / frames * 1000.0, frames, path.c_str());
    PrintUse(gameUse, frames);
  }
  if (minimized > 0.0) {
    std::printf("game, workshop minimized (windowed): %.3f ms CPU a display refresh over %.0f refreshes\n",
                minimized / refreshes * 1000.0, refreshes);
    PrintUse(minimizedUse, refreshes);
  }
  const double ratio = picture > 0.0 && game > 0.0 ? (game / frames) / (picture / kFrames) : 0.0;
  PrintGoal(goal, ratio, 1.0, false);
  const double minimizedRatio = game > 0.0 && minimized > 0.0 ? (minimized / refreshes) / (game / frames) : 0.0;
  PrintGoal(minimizedGoal, minimizedRatio, kMinimizedGoal, false);
  return 0;
}
