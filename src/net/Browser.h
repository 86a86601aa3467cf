#pragma once

#include <QObject>

#include <string>
#include <string_view>
#include <vector>

// What the snapshot returns instead of page text when a navigation ended in a network
// error without any page.
inline constexpr std::string_view SnapshotFailureMarker = "Except-error-quillmark";

// Where a navigation stands, as the original page loader's ready state counted it.
enum class ReadyState { Uninitialized = 0, Loading = 1, Interactive = 3, Complete = 4 };

// A hidden page loader: navigate to an address, watch the ready state, take snapshots of
// the page text received so far.
class Browser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Aborts a load under way and starts loading the address.
    virtual void Navigate(const std::string &url) = 0;
    // Uninitialized before any navigation, Loading once one has started, Interactive once
    // its response has begun, Complete once it has ended, whatever the outcome.
    virtual ::ReadyState ReadyState() const = 0;
    // The page text received so far, cut at the first zero byte; SnapshotFailureMarker
    // when the navigation failed without any page. The browser's own text, not a copy:
    // valid until the event loop runs again. Between two calls of Navigate or Blank it
    // only grows.
    virtual const std::string &SnapshotHtml() const = 0;
    // The address of the page shown: the last one a redirect led to.
    virtual std::string LocationURL() const = 0;
    // Header lines of the page's final answer so far in arrival order, status line first.
    // An answer that is a video or audio file is not loaded as page text: its load ends at
    // its first body bytes with an empty snapshot, and these lines tell what it was.
    virtual std::vector<std::string> AnswerHeaders() const = 0;
    // Why the navigation got no answer at all (refused, reset, unknown host, no answer in
    // time, not HTTP), once it has ended; empty while loading or when an answer came.
    virtual std::string LoadError() const = 0;
    // Aborts a load under way and shows an empty page ("about:blank"): ready state 4.
    virtual void Blank() = 0;

signals:
    // New page text arrived or the ready state changed. Emitted from the event loop.
    void changed();
};
