// SPDX-License-Identifier: MIT
// One opened engine for the run of a command: the library is initialised
// once over the chosen dictionaries and closed when the session ends.
#pragma once

#include <morvane/morvane.h>

#include <QString>

class QCommandLineParser;

// The dictionaries and the page size a command was asked to use.
struct EngineOptions {
  QString sys_dict;
  QString user_dict;
  int page_size = 10;
  bool debug = false;                 // log the engine failures a search absorbs
  Morvane::SpellingOptions spelling;  // fuzzy pairs and corrections, none by default
  bool pair_model = true;  // use the pair model beside the system dictionary or pair_model_path
  QString pair_model_path;
};

// Declares --sys-dict, --user-dict, --pairs, --no-model, --page-size, --debug,
// --fuzzy and --correct on the parser.
void add_engine_options(QCommandLineParser *parser);
// Reads the options declared by add_engine_options, with the defaults for the
// missing ones. False with *error set when --page-size is not a number.
bool read_engine_options(const QCommandLineParser &parser, EngineOptions *options, QString *error);

class EngineSession {
 public:
  EngineSession() = default;
  ~EngineSession();
  EngineSession(const EngineSession &) = delete;
  EngineSession &operator=(const EngineSession &) = delete;

  // Opens the engine and sets its spelling options; false with *error
  // holding the library's message.
  bool open(const EngineOptions &options, QString *error);
  // Searches the letters and fills *result with the given page; false with
  // *error holding the library's message.
  bool search(const QString &letters, int page_index, Morvane::SearchOutArg *result,
              QString *error) const;
  // A typing request for the given page of the session's page size.
  Morvane::ComposeInArg compose_request(int page_index) const;
  int page_size() const { return page_size_; }

 private:
  bool open_ = false;
  int page_size_ = 10;
};
