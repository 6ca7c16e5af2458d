/*
 * Keeps one factory pointer for the whole program; until SetMovieHostFactory stores one,
 * CreateMovieHost returns null and HasMoviePlayer false.
 */
#include "core/window/movie_host.h"

namespace TS50 {
namespace {

TMovieHostFactory gMovieHostFactory = nullptr;

}  // namespace

TMovieHostFactory SetMovieHostFactory(TMovieHostFactory factory) {
  const TMovieHostFactory previous = gMovieHostFactory;
  gMovieHostFactory = factory;
  return previous;
}

std::unique_ptr<TMovieHost> CreateMovieHost(const TString& movie) {
  return gMovieHostFactory != nullptr ? gMovieHostFactory(movie) : nullptr;
}

bool HasMoviePlayer() { return gMovieHostFactory != nullptr; }

}  // namespace TS50
