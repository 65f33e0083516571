// The Qt headers most application tests include, compiled once and shared by all tests that
// link the application library. Qt Test's own umbrella header stays: most tests include it, and
// it brings QtCore's.
#pragma once

#include <QtTest/QtTest>

#include <QApplication>
#include <QColor>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
