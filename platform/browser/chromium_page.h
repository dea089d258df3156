// One page target of the Chromium backend: its DevTools session, the isolated worlds
// of its frames (where the page script runs), the copies of its documents, and the
// loads in progress. Owned by the browser's session list (and by the window's tasks
// while they run); the window is cut off when it closes.
//
// Threads: events arrive on the pipe's reader thread and are handled on the window's
// thread; the document model calls in from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/thread_annotations.h"
#include "platform/browser/chromium_browser.h"
#include "platform/browser/devtools_pipe.h"
#include "platform/browser/page_mirror.h"
#include "platform/browser/page_source.h"
#include "platform/browser/web_browser.h"

namespace platform::browser {

class ChromiumPage : public RemotePage, public PageHost, public std::enable_shared_from_this<ChromiumPage> {
 public:
  // The isolated world the page script runs in, and the binding it reports through.
  static constexpr char kWorld[] = "pellix";
  static constexpr char kBinding[] = "pellixEvent";

  ChromiumPage(std::shared_ptr<DevToolsPipe> pipe, std::string session, std::string target,
               std::shared_ptr<PageSource> pages, std::string token);

  void SetWindow(WebBrowser* window);
  // The window closed: nothing more goes to it.
  void Cut();
  const std::string& target() const { return target_; }

  // On the window's thread, before the page runs: the domains, the binding in the
  // isolated world only, and the page script in that world of every frame, then the
  // page is let run. The browser takes them in order, so nothing waits for their
  // answers here: a tab without a page yet (restored at the start, or opened by a
  // link) answers only once its first document comes, and that document's request
  // waits for this thread. False when they could not be sent.
  bool Setup(const std::string& script);
  // Off the window's thread: waits until the page has answered what Setup sent (a page
  // navigated before it has may miss its binding); false when it did not.
  bool WaitPrepared();
  // On the reader thread: a frame of the page that runs in a process of its own (a
  // page of another site) gets the page script in its isolated world, as the page
  // does; its requests are still announced by the page's session. It waits until
  // then.
  void AttachFrame(const std::string& session, const std::string& script, const Json& info);
  // A frame's session ended: its worlds go with it.
  void DetachFrame(const std::string& session);
  // On the reader thread.
  void OnEvent(const ProtocolMessage& event);

  void Navigate(const std::u16string& url) override;
  platform::com::ComPtr<HtmlDocument> Document() override;
  // What the program did to the frame window since the last look (moved, sized,
  // minimised or restored it) goes to Chromium's window; else the frame window takes
  // the place and state of Chromium's window. WindowStateChanged tells when the page
  // starts or stops being seen.
  void Follow(WebBrowser& window) override;
  void SubmitForm(const Node& form, const std::u16string& target) override;
  // A change to the page's document or to a frame's goes to that document's page,
  // with the changes that come with it in one call (sent from the window's thread, or
  // before anything else is asked of the page).
  void Changed(const DocumentTree& tree, Node& node) override;
  // A read of a document that follows the program's own changes to it does not look
  // whether its controls are seen (the program needs what it reads back, seldom what
  // the page shows); the first question after brings the document up to date again,
  // looking.
  void Look(const DocumentTree& tree) override;
  // Sends the changes not sent yet; what is asked of the page after comes after them.
  void Flush();

  bool Alive() const;
  void CloseTarget();
  // The target has gone: calls for it answer empty from now on.
  void Gone();
  int Count(ChromiumBrowser::Counted what);
  bool WaitFor(ChromiumBrowser::Counted what, int count);
  std::optional<Json> Command(const std::string& method, const Json& params);

 private:
  // An isolated world: the session it is reached through, and its id there.
  struct World {
    std::string session;
    std::int64_t id = -1;
    bool operator==(const World&) const = default;
  };
  // The changes not sent yet to one frame: each changed element once, in the order the
  // elements were first changed, with the generation of the copy it is in; and the
  // number of the last change. Each one's state is read as the batch is sent, so that
  // an element changed many times is described once.
  struct Batch {
    struct Change {
      std::shared_ptr<DocumentTree> tree;
      Node* node = nullptr;
      std::int64_t generation = -1;
    };
    std::vector<Change> changes;
    std::unordered_set<const Node*> listed;
    std::int64_t last = 0;
  };
  // An element's last change, by its number (counted from 1) and the world it went to.
  struct Unapplied {
    std::int64_t number = 0;
    World world;
  };
  // A window's place on the screen, and whether it is minimised.
  struct Placement {
    RECT rect{};
    bool minimised = false;
    bool operator!=(const Placement& other) const;
  };

  void Send(const std::string& method, const Json& params);
  void SendIn(const World& world, const std::string& body, Json arguments);
  // SendIn whose answer can be waited for; nothing when it was not sent.
  std::optional<DevToolsPipe::Request> BeginIn(const World& world, const std::string& body, Json arguments);
  // The isolated world of a frame (the page's own: the target's id).
  const World& WorldOf(const std::string& frame) const REQUIRES(lock_);
  // Whether Node is an element of the page's current copy.
  bool IsCurrent(const Node& node) REQUIRES(lock_);
  // Runs Task on the window's thread, unless the window has gone.
  template <typename Task>
  void Post(Task task);

  // Under flush_lock_: the changes not sent yet, by the world each goes to.
  std::vector<std::pair<World, Batch>> TakeBatches();
  // Flush on the window's thread once the program's burst of changes has ended, which
  // then waits until the page has taken the changes: what the program changes
  // meanwhile goes after them in one call, not in a call of its own each (the page
  // takes each call in a task of its own, and may draw itself between two).
  void FlushInTurn();
  // Waits while the program's changes keep coming (a form filled field by field), for a
  // while at most; false when a read or a command took them along meanwhile.
  bool BurstEnded() EXCLUDES(lock_);
  // The arguments of the page script's apply() for a batch to World (each element's
  // state read under its document's lock). A long text goes in pieces: all but the last
  // are staged in World here, so the call with these arguments must be the next one
  // sent there (under flush_lock_).
  Json ApplyArguments(const World& world, const Batch& batch);
  // A snapshot of the frame whose world is World, after the changes not sent yet (those
  // for that world applied in the same call), which looks whether the controls are
  // seen when Looking; for the holder of the snapshot numbered Held, only what changed
  // since.
  std::optional<Json> SnapshotIn(const World& world, std::int64_t held, bool looking);
  // Brings the copy of a frame's document (the page's own: the target's id) up to date
  // with a snapshot (taken now when none is given, looking unless it follows the
  // program's changes to the frame); the current document, or null when there is none.
  platform::com::ComPtr<HtmlDocument> Refresh(const std::string& frame,
                                              const std::optional<Json>& given = std::nullopt);
  // Refresh under refresh_lock_, whose snapshot looks anyway when Looking.
  platform::com::ComPtr<HtmlDocument> RefreshHeld(const std::string& frame, const std::optional<Json>& given,
                                                  bool looking) REQUIRES(refresh_lock_);
  // The copy whose document has Tree, or the end of mirrors_.
  std::map<std::string, Mirror>::iterator MirrorOf(const DocumentTree& tree) REQUIRES(lock_);
  // Under the tree's lock: the elements of Mirror whose last change went to World after
  // the change numbered Seen, the last one its snapshot saw. The others' changes are
  // all in the page, and are forgotten.
  std::set<const Node*> Unseen(const Mirror& mirror, const World& world, std::int64_t seen);
  // A frame's document brought up to date while its page is the window's; null after.
  platform::com::ComPtr<HtmlDocument> FrameDocument(const std::string& frame);

  void RequestPaused(WebBrowser& window, const Json& params);
  // Serves a request from the page source when there is one, else lets it through.
  void Answer(const std::string& id, const std::string& frame, const std::u16string& url);
  platform::com::ComPtr<FrameBrowser> FrameObject(const std::string& frame, const std::u16string& url);
  WebBrowser* CurrentWindow();
  void Navigated(WebBrowser& window, const std::u16string& url);
  // On the reader thread: the browser tells that a document of the page has loaded,
  // once for each document (as it loads, or at once when it had loaded before the
  // page was watched). Only the browser's own account counts: no script of the page
  // can make it.
  void PageLifecycle(const Json& params);
  // A document whose commit came before the page was watched (the window never heard
  // of it) has loaded: it is announced and completed as one that came after, unless
  // another has taken its place meanwhile.
  void LoadedBeforeWatched(WebBrowser& window, const std::string& loader);
  // The page and its frames have loaded: the frames' events (each direct frame the
  // program let load), then the page's DocumentComplete.
  void Loaded(WebBrowser& window);
  // The page's own frames: those in its process, as its frame tree lists them, and
  // those of other sites, which run in processes of their own.
  std::vector<std::string> DirectFrames();
  // A report from the page script: counted only from the isolated world of the
  // window's current document and with this run's token.
  void BindingCalled(WebBrowser& window, const Json& params);
  // After worlds went: the page is no longer seen when the world that reported it has
  // gone; true when that changed.
  bool ForgetGoneSeen() REQUIRES(lock_);
  bool PageSeen() EXCLUDES(lock_);
  void Report(WebBrowser& window, const Json& params);

  static Placement PlacementOf(const Json& bounds);
  static Placement PlacementOf(HWND frame);
  // Chromium's window Id goes where the frame window is. Chromium takes a new place
  // only for a window that is not minimised.
  void Place(std::int64_t id, const Placement& local, const Placement& remote);
  static void Show(WebBrowser& window, const Placement& remote);

  const std::shared_ptr<DevToolsPipe> pipe_;
  const std::string session_;
  const std::string target_;
  const std::shared_ptr<PageSource> pages_;
  const std::string token_;

  platform::Mutex refresh_lock_;  // one refresh at a time; taken before lock_ and the tree's lock
  platform::Mutex flush_lock_;    // one sender of changes at a time; taken before lock_
  platform::Mutex lock_;
  std::condition_variable_any loaded_;
  std::condition_variable_any taken_;  // the changes not sent yet were taken
  WebBrowser* window_ GUARDED_BY(lock_) = nullptr;
  std::vector<DevToolsPipe::Request> setup_ GUARDED_BY(lock_);  // what Setup sent, for WaitPrepared
  // The page's frames in processes of their own, by session.
  std::map<std::string, std::string> remote_frames_ GUARDED_BY(lock_);
  std::map<std::string, World> worlds_ GUARDED_BY(lock_);  // the isolated world of each frame, by frame id
  std::map<std::string, platform::com::ComPtr<FrameBrowser>> frames_ GUARDED_BY(lock_);
  std::set<std::string> cancelled_ GUARDED_BY(lock_);
  // By frame: the address a redirect goes to.
  std::map<std::string, std::u16string> redirects_ GUARDED_BY(lock_);
  std::map<std::string, Batch> unsent_ GUARDED_BY(lock_);  // by frame id
  // The frames the program changed since their last snapshot.
  std::set<std::string> written_ GUARDED_BY(lock_);
  std::int64_t changes_ GUARDED_BY(lock_) = 0;
  // Each element's last change until a snapshot of that world has seen it.
  std::unordered_map<const Node*, Unapplied> unapplied_ GUARDED_BY(lock_);
  bool flush_posted_ GUARDED_BY(lock_) = false;
  // The copies of the page's and its frames' documents, by frame id.
  std::map<std::string, Mirror> mirrors_ GUARDED_BY(lock_);
  int loads_ GUARDED_BY(lock_) = 0;
  // The page's document last announced as committed, and the one last reported
  // loaded (by their loader ids): each document is completed once.
  std::string navigated_loader_ GUARDED_BY(lock_);
  std::string completed_loader_ GUARDED_BY(lock_);
  int reports_ GUARDED_BY(lock_) = 0;
  // The isolated world of the page whose script reported the page seen (the front tab
  // of a window that is not hidden); none when it reported otherwise or that world has
  // gone. A document whose script has not run (Chromium's own pages, a page still
  // coming) is not seen: its tab has nothing to fill.
  World seen_in_ GUARDED_BY(lock_);
  // On the window's thread only: where both windows were last seen alike, and what
  // WindowStateChanged told last.
  std::optional<Placement> placed_;
  bool window_seen_ = false;
};

}  // namespace platform::browser
