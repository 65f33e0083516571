// The heavy Qt headers nearly every application test includes, compiled once and shared by
// all tests that link the application library.
#pragma once

#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtNetwork/QtNetwork>
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>
