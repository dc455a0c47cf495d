// How the opening-movie screen reaches the main form's media player. The
// form implements it and publishes itself; tests put a recording stand-in in
// its place. Without a host the movie cannot start.
#pragma once

class TMovieHost {
 public:
  virtual ~TMovieHost() = default;
  // Starts "./Data/Opening.wmv" over the client area; false when it cannot
  // be played (missing file, no video, unreadable).
  virtual bool PlayOpeningMovie() = 0;
  // Ends the movie; the form hears of the end between two loop passes.
  virtual void StopMovie() = 0;
  // The movie is shown in place of the world's drawing.
  virtual bool IsMoviePlaying() const = 0;
  virtual void SetMoviePlaying(bool On) = 0;
};

// The host in use (null: none).
TMovieHost* MovieHost();
void SetMovieHost(TMovieHost* Host);
