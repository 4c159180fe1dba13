#pragma once
// Fetching a small document (settings, lists) from an address.
#include <QByteArray>
#include <QUrl>

// Fetches an http, https or file address in the calling thread, waiting at
// most timeoutMs; false on any failure, including the timeout and an HTTP
// status outside 2xx. Redirects are followed unless they lead to a less safe
// scheme. Needs a running Qt application object.
bool fetchBytes(const QUrl &url, QByteArray *bytes, int timeoutMs);
