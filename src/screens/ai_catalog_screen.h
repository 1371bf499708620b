#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/question.h"
#include "services/api_service.h"

class Button;
class KlingoraApp;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class Switch;

enum class _AiState { idle, loading, preview, error };

// The catalog generator: a topic and a few choices become a prompt for the vendor's
// text-generation service; its questions are shown for review and saved as a new catalog.
class AiCatalogScreen : public QWidget {
    Q_OBJECT
public:
    explicit AiCatalogScreen(KlingoraApp& app, QWidget* parent = nullptr);

    _AiState state() const { return _state; }
    const QString& errorText() const { return _errorText; }
    const QList<Question>& preview() const { return _preview; }
    // The choices as the form shows them now.
    GenerationRequest request() const;

    QCoro::Task<> _generate();
    void _save();

signals:
    void stateChanged();

private:
    void _setState(_AiState state);
    void _refresh();
    QWidget* _buildForm();
    QWidget* _buildPreview();
    void _fillPreview();

    KlingoraApp& _app;
    _AiState _state = _AiState::idle;
    QString _errorText;
    QList<Question> _preview;

    QStackedWidget* _pages = nullptr;
    QLineEdit* _topic = nullptr;
    QLineEdit* _name = nullptr;
    QButtonGroup* _counts = nullptr;
    QButtonGroup* _difficulties = nullptr;
    Switch* _multipleChoice = nullptr;
    QWidget* _loadingBox = nullptr;
    QLabel* _errorBox = nullptr;
    Button* _generateButton = nullptr;
    QVBoxLayout* _previewList = nullptr;
};
