#include "services/backend/backend_request.h"
#include "services/onboarding_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QMetaObject>

#include <supabase/client.h>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <utility>
#include <vector>

#include "services/backend/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

const QString kManual = u"manual_completed"_s;
const QString kDismissedTasks = u"dismissed_tasks"_s;
const QString kChecklistDismissed = u"checklist_dismissed"_s;
const QString kExploreHelp = u"explore_help"_s;

QStringList keysOf(const QJsonObject& status, const QString& entry) {
  QStringList keys;
  for (const QJsonValue& v : status.value(entry).toArray())
    if (v.isString()) keys << v.toString();
  return keys;
}

// `entry` of a copy of the status with `key` added to (or removed from) its list.
void setListed(QJsonObject& status, const QString& entry, const QString& key, bool listed) {
  QStringList keys = keysOf(status, entry);
  if (listed == keys.contains(key)) return;
  if (listed) keys << key;
  else keys.removeAll(key);
  status.insert(entry, QJsonArray::fromStringList(keys));
}

void logFailure(const QString& prefix, const std::exception& e) {
  qWarning().noquote() << prefix + QString::fromUtf8(e.what());
}

}  // namespace

const QList<OnboardingTask>& onboardingTasks() {
  using P = OnboardingPriority;
  static const QList<OnboardingTask> tasks{
      {u"company_logo"_s, u"Adicionar logo da empresa"_s, u"Sua marca aparece nos documentos e no topo do sistema."_s,
       u"Logo do workspace ou do perfil da empresa definida."_s, u"Adicionar logo"_s, P::recomendada, u"camera_alt"_s,
       true},
      {u"company_profile"_s, u"Configurar dados da empresa"_s,
       u"CNPJ, endereço e contato para emitir documentos profissionais."_s, u"Um perfil de empresa cadastrado."_s,
       u"Configurar"_s, P::recomendada, u"business"_s, true},
      {u"first_client"_s, u"Cadastrar primeiro cliente"_s,
       u"Cadastre quem você atende para vincular a documentos e finanças."_s, u"Pelo menos um cliente cadastrado."_s,
       u"Cadastrar cliente"_s, P::obrigatoria, u"group"_s, true},
      {u"first_record"_s, u"Criar primeiro registro"_s,
       u"Registre um atendimento, produto ou serviço do seu negócio."_s,
       u"Pelo menos um registro (fora \"Cliente\") criado."_s, u"Criar registro"_s, P::obrigatoria, u"assignment"_s,
       true},
      {u"first_document"_s, u"Emitir o primeiro documento"_s,
       u"Crie um orçamento, contrato ou recibo a partir de um modelo."_s, u"Pelo menos um documento emitido."_s,
       u"Emitir documento"_s, P::recomendada, u"description"_s, true},
      {u"first_transaction"_s, u"Registrar uma transação"_s, u"Acompanhe as entradas e saídas do seu caixa."_s,
       u"Pelo menos uma transação financeira lançada."_s, u"Lançar transação"_s, P::recomendada, u"attach_money"_s,
       true},
      {u"invite_team"_s, u"Convidar a equipe"_s, u"Adicione colaboradores ao seu espaço de trabalho."_s,
       u"Outro membro adicionado ou convite gerado."_s, u"Convidar"_s, P::recomendada, u"group"_s, true},
      {u"explore_help"_s, u"Conhecer as funcionalidades"_s,
       u"Explore a Ajuda e Tutoriais e descubra tudo o que dá pra fazer."_s,
       u"Abrir a Ajuda e Tutoriais (ou marcar manualmente)."_s, u"Explorar"_s, P::recomendada, u"help"_s, false},
  };
  return tasks;
}

// --- service -------------------------------------------------------------------------------

OnboardingService::OnboardingService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<QJsonValue> OnboardingService::call(QString procedure, QJsonObject args) {
  auto request = requireClient(m_client)->rpc(procedure, args);
  co_return co_await backend::execute(std::move(request));
}

// Arguments are built before each co_await: GCC 12 rejects brace-initialised objects inside one.
QCoro::Task<QJsonObject> OnboardingService::fetchStatus(QString workspaceId) {
  const QString procedure = u"onboarding_status"_s;
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}};
  const QJsonValue result = co_await call(procedure, args);
  if (!result.isObject())
    throw AppError(AppError::Kind::Backend, u"Resposta inesperada do servidor para o status de configuração."_s);
  co_return result.toObject();
}

QCoro::Task<void> OnboardingService::setManual(QString workspaceId, QString key, bool done) {
  const QString procedure = u"onboarding_set_manual"_s;
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}, {u"p_key"_s, key}, {u"p_done"_s, done}};
  co_await call(procedure, args);
}

QCoro::Task<void> OnboardingService::dismissTask(QString workspaceId, QString key) {
  const QString procedure = u"onboarding_dismiss_task"_s;
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}, {u"p_key"_s, key}, {u"p_dismissed"_s, true}};
  co_await call(procedure, args);
}

QCoro::Task<void> OnboardingService::setChecklistDismissed(QString workspaceId) {
  const QString procedure = u"onboarding_set_checklist_dismissed"_s;
  const QJsonObject args{{u"p_workspace_id"_s, workspaceId}, {u"p_value"_s, true}};
  co_await call(procedure, args);
}

// --- provider ------------------------------------------------------------------------------

// Writes waiting for the one before them to end. The provider's child: it goes once the
// provider's guards read it as gone and resumes whoever still waits then, so that they end
// instead of staying suspended for good.
class OnboardingProvider::WriteTurns : public QObject {
 public:
  using QObject::QObject;
  ~WriteTurns() override { resumeAll(); }

  // Owns nothing: GCC 12 may destroy an awaited temporary twice.
  struct Wait {
    WriteTurns* turns;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { turns->m_waiting.push_back(h); }
    void await_resume() const noexcept {}
  };

  // Every waiting write looks again, from the event loop; the first takes its turn.
  void release() {
    QMetaObject::invokeMethod(this, [this] { resumeAll(); }, Qt::QueuedConnection);
  }

 private:
  void resumeAll() {
    for (const std::coroutine_handle<> h : std::exchange(m_waiting, {})) h.resume();
  }
  std::vector<std::coroutine_handle<>> m_waiting;
};

OnboardingProvider::OnboardingProvider(OnboardingService* service, QObject* parent, Clock& clock)
    : QObject(parent), m_service(service), m_writeTurns(new WriteTurns(this)), m_clock(clock) {
  m_service->setParent(this);
  AppEventBus& bus = AppEventBus::instance();
  m_savedSubscription = bus.on<InstanceSavedEvent>([this](const InstanceSavedEvent&) { scheduleRefresh(); });
  m_remoteSubscription = bus.on<RemoteDataChangedEvent>([this](const RemoteDataChangedEvent& e) {
    if (watchesTable(e.table)) scheduleRefresh();
  });
}

OnboardingProvider::~OnboardingProvider() {
  m_savedSubscription.cancel();
  m_remoteSubscription.cancel();
  m_debounce.reset();
}

bool OnboardingProvider::watchesTable(const QString& table) {
  static const QStringList tables{u"entity_instances"_s,  u"financial_transactions"_s, u"workspace_members"_s,
                                  u"workspace_invites"_s, u"company_profiles"_s,       u"workspaces"_s};
  return tables.contains(table);
}

QList<ResolvedOnboardingTask> OnboardingProvider::resolve(const QJsonObject& status) {
  const QStringList manual = keysOf(status, kManual);
  const QStringList dismissed = keysOf(status, kDismissedTasks);
  QList<ResolvedOnboardingTask> out;
  for (const OnboardingTask& task : onboardingTasks()) {
    if (task.priority == OnboardingPriority::recomendada && dismissed.contains(task.key)) continue;
    // Only a JSON true counts: "true" as text does not.
    const bool autoDone = status.value(task.key) == QJsonValue(true);
    out.append({task, autoDone || manual.contains(task.key), autoDone});
  }
  return out;
}

int OnboardingProvider::percent(qreal progress) { return int(std::lround(progress * 100.0)); }

int OnboardingProvider::totalCount() const { return int(tasks().size()); }

int OnboardingProvider::doneCount() const {
  const QList<ResolvedOnboardingTask> visible = tasks();
  return int(std::count_if(visible.cbegin(), visible.cend(), [](const ResolvedOnboardingTask& t) { return t.done; }));
}

qreal OnboardingProvider::progress() const {
  const int total = totalCount();
  return total == 0 ? 1.0 : qreal(doneCount()) / qreal(total);
}

bool OnboardingProvider::onlyOptionalRemaining() const {
  const QList<ResolvedOnboardingTask> visible = tasks();
  return std::none_of(visible.cbegin(), visible.cend(), [](const ResolvedOnboardingTask& t) {
    return !t.done && t.task.priority == OnboardingPriority::obrigatoria;
  });
}

bool OnboardingProvider::isDismissed() const { return m_status.value(kChecklistDismissed) == QJsonValue(true); }

// A burst of events gives one read, kDebounceMs after the last of them.
void OnboardingProvider::scheduleRefresh() {
  m_debounce = m_clock.schedule(kDebounceMs, [this] { refresh(); });
}

QCoro::Task<void> OnboardingProvider::setWorkspace(std::optional<QString> workspaceId) {
  if (workspaceId == m_workspaceId) co_return;
  m_workspaceId = std::move(workspaceId);
  m_status = QJsonObject();
  m_loaded = false;
  emit changed();
  if (m_workspaceId) co_await refresh();
}

QCoro::Task<void> OnboardingProvider::refresh() {
  if (!m_workspaceId || m_busy) co_return;
  m_busy = true;
  QPointer<OnboardingProvider> self(this);
  QString workspaceId;
  // A read belongs to the workspace it was made for: when the workspace changes meanwhile,
  // its result is dropped and the new workspace is read at once (its own refresh was dropped
  // as busy).
  do {
    workspaceId = *m_workspaceId;
    try {
      QJsonObject status = co_await m_service->fetchStatus(workspaceId);
      if (!self) co_return;
      if (m_workspaceId == workspaceId) {
        for (const PendingChange& pending : m_pending)
          if (pending.workspaceId == workspaceId) pending.change(status);
        // Reads from now on start after those writes ended: they see them.
        m_pending.removeIf([](const PendingChange& p) { return p.written; });
        m_status = std::move(status);
        m_loaded = true;
        emit changed();
      }
    } catch (const std::exception& e) {
      if (!self) co_return;
      // The checklist keeps what it showed; the next change or visit reads again.
      logFailure(u"OnboardingProvider.refresh: "_s, e);
    }
  } while (m_workspaceId && *m_workspaceId != workspaceId);
  m_busy = false;
  emit refreshFinished();
}

QCoro::Task<void> OnboardingProvider::patchThenWrite(QString logPrefix, std::function<void(QJsonObject&)> change,
                                                     Write write) {
  if (!m_workspaceId) co_return;
  const QString workspaceId = *m_workspaceId;
  QJsonObject next = m_status;
  change(next);
  m_status = next;
  const int id = m_nextChangeId++;
  m_pending.append({id, workspaceId, std::move(change)});
  emit changed();
  QPointer<OnboardingProvider> self(this);
  // One write at a time, in the order asked: an undo right after a completion must reach the
  // backend after it.
  while (m_writing) {
    WriteTurns::Wait turn{m_writeTurns};
    co_await turn;
    if (!self) co_return;
  }
  m_writing = true;
  bool failed = false;
  try {
    co_await write(m_service, workspaceId);
  } catch (const std::exception& e) {
    if (!self) co_return;
    // A checklist mark is best effort: the state is read back below, so nothing stale stays.
    logFailure(logPrefix, e);
    failed = true;
  }
  if (!self) co_return;
  m_writing = false;
  m_writeTurns->release();
  emit writeFinished();
  // A read that is out now may have been answered before this write: it still needs the change.
  if (m_busy && !failed) {
    for (PendingChange& p : m_pending)
      if (p.id == id) p.written = true;
  } else {
    m_pending.removeIf([id](const PendingChange& p) { return p.id == id; });
  }
  if (failed) co_await refresh();
}

QCoro::Task<void> OnboardingProvider::markExploreHelp() {
  if (!m_workspaceId || keysOf(m_status, kManual).contains(kExploreHelp)) co_return;
  const QString key = kExploreHelp;
  co_await completeManually(key);
}

// The four writes hand their task straight back: GCC 12 destroys temporaries of a co_await
// expression twice when the awaited task ends at once, so they build none of their own.
QCoro::Task<void> OnboardingProvider::completeManually(QString key) {
  return patchThenWrite(
      u"OnboardingProvider.completeManually: "_s, [key](QJsonObject& s) { setListed(s, kManual, key, true); },
      [key](OnboardingService* service, QString ws) { return service->setManual(ws, key, true); });
}

QCoro::Task<void> OnboardingProvider::uncompleteManually(QString key) {
  return patchThenWrite(
      u"OnboardingProvider.uncompleteManually: "_s, [key](QJsonObject& s) { setListed(s, kManual, key, false); },
      [key](OnboardingService* service, QString ws) { return service->setManual(ws, key, false); });
}

QCoro::Task<void> OnboardingProvider::dismiss(QString key) {
  return patchThenWrite(
      u"OnboardingProvider.dismiss: "_s, [key](QJsonObject& s) { setListed(s, kDismissedTasks, key, true); },
      [key](OnboardingService* service, QString ws) { return service->dismissTask(ws, key); });
}

QCoro::Task<void> OnboardingProvider::finishChecklist() {
  return patchThenWrite(
      u"OnboardingProvider.finishChecklist: "_s, [](QJsonObject& s) { s.insert(kChecklistDismissed, true); },
      [](OnboardingService* service, QString ws) { return service->setChecklistDismissed(ws); });
}

}  // namespace brivanta
