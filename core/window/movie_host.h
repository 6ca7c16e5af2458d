// The movie host as the window script sees it: one movie played over the application window, with
// variables the script reads and writes. The host itself lives above the window system; the platform
// installs the factory that makes it at start-up. Without a factory no movie can start. Main thread only.
#pragma once

#include <memory>

#include "core/base/string.h"

namespace TS50 {

class TMovieHost {
 public:
  virtual ~TMovieHost() = default;

  // Starts the movie; false when it cannot play (the caller then deletes the host).
  virtual bool Start(bool loop, bool translate, bool allowInput) = 0;
  // Stops the movie and gives the input and the cursor back.
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  virtual TString GetVariable(const TString& name, const TString& defaultValue) const = 0;
  virtual void SetVariable(const TString& name, const TString& value) = 0;
};

// Makes a host for the named movie; null when none can be made.
using TMovieHostFactory = std::unique_ptr<TMovieHost> (*)(const TString& movie);

// Installs the factory (null removes it); the previous one.
TMovieHostFactory SetMovieHostFactory(TMovieHostFactory factory);
// A new host for the movie from the installed factory; null without one.
std::unique_ptr<TMovieHost> CreateMovieHost(const TString& movie);
// Whether a factory is installed: a movie player is present.
bool HasMoviePlayer();

}  // namespace TS50
