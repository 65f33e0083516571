/*
 * Serves a fixed help catalogue and keeps favourites and reading history as lists of article ids.
 * The catalogue is built once from the tables here and the article texts in the resources, already
 * cut down to the backend in use, and then stays constant. Lookups go through id-to-position
 * hashes, and search compares a normalised query with texts normalised at build time. Favourites
 * and history are read from QSettings on each call and written back whole, then resolved to
 * articles through the same lookup.
 */
#include "wiki/wiki_service.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "services/build_settings.h"
#include "support/search_normalization.h"
#include "theme/icon_map.h"
#include "theme/icons.h"

namespace brivanta::wiki {

using SearchNormalization::normalizeForSearch;
using namespace Qt::StringLiterals;

namespace {

// The name is an ordinary string resolved at run time, so the compiler cannot catch a misspelt
// one.
char32_t icon(const char* name) { return theme::IconMap::iconNameToData(QString::fromLatin1(name)); }

// These id lists, not an article's own categoryId, decide what articlesForCategory returns. A new
// article therefore needs its id here as well as a row in buildArticles; an id without a row is
// silently left out by lookUp. Colours are QRgb values in 0xAARRGGBB form, with FF as full
// opacity.
QList<WikiCategory> buildCategories() {
  // Turns the plain literals into QStrings so that the table below stays compact.
  const auto ids = [](std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* id : list) out << QString::fromLatin1(id);
    return out;
  };
  return {
      {"getting-started",
       u"Primeiros Passos"_s,
       icon("rocket_launch"),
       0xFF52D99F,
       ids({"intro", "create-account", "onboarding", "workspaces", "dashboard"}),
       {}},
      {"records",
       u"Registros e Entidades"_s,
       theme::icons::kRecords,
       0xFF84D9ED,
       ids({"entity-templates", "creating-templates", "field-types", "template-explorer", "managing-records", "tags",
            "client-panel", "message-templates"}),
       {}},
      {"documents",
       u"Documentos e PDF"_s,
       icon("description"),
       0xFFFFD873,
       ids({"documents-intro", "creating-documents", "generating-pdfs", "document-studio", "company-profiles"}),
       {}},
      {"inventory",
       u"Estoque e Catálogo"_s,
       icon("inventory_2"),
       0xFFFF7848,
       ids({"inventory-basics", "kits", "workspace-fees", "stock-alerts"}),
       {}},
      {"financial",
       u"Financeiro"_s,
       icon("account_balance_wallet"),
       0xFF52D99F,
       ids({"financial-accounts", "transactions", "installments", "financial-reports"}),
       {}},
      {"workflows",
       u"Fluxos de Trabalho"_s,
       theme::icons::kWorkflow,
       0xFF84D9ED,
       ids({"workflows-intro", "creating-workflows", "running-workflows", "workflow-kanban"}),
       {}},
      {"calendar",
       u"Calendário"_s,
       icon("calendar_month"),
       0xFFFFD873,
       ids({"calendar-basics", "entity-calendar"}),
       {}},
      {"team",
       u"Equipe e Workspace"_s,
       icon("group"),
       0xFFFF7848,
       ids({"invite-team", "roles-permissions", "workspace-settings"}),
       {}},
      {"account", u"Conta e Segurança"_s, icon("person"), 0xFF52D99F, ids({"account-settings", "pin-lock"}), {}},
      {"troubleshooting",
       u"Solução de Problemas"_s,
       icon("build"),
       0xFFFF7848,
       ids({"login-issues", "sync-issues", "pdf-issues"}),
       {}},
      {"faq", u"Perguntas Frequentes"_s, icon("help"), 0xFF84D9ED, ids({"faq"}), {}},
  };
}

// One literal row of the article table. The text itself is not here: buildArticles loads it from
// the resource named after the id.
struct ArticleRow {
  // Also the resource file's base name, the key of the article index and the value stored in
  // favourites and history. Renaming it means renaming the resource and the references in the
  // tables, and ids already stored under the old name no longer resolve.
  const char* id;
  // Copied into categoryId as it stands, without a check against buildCategories.
  const char* category;
  // UTF-16 literals, because titles and keywords hold accented letters; the ids are plain ASCII
  // and go through fromLatin1.
  const char16_t* title;
  QList<const char16_t*> keywords;
  // Ids of other rows in this table, copied without checking that they exist.
  QList<const char*> related;
  bool isNew;
};

// The catalogue order is the order the search visits the articles in.
QList<WikiArticle> buildArticles(WikiService::Backend backend) {
  // Row order matters beyond layout: search visits the articles in this order and its stable sort
  // keeps it among equal scores.
  const ArticleRow rows[] = {
      {"intro", "getting-started", u"Bem-vindo ao Brivanta", {u"introdução", u"visão geral"},
       {"create-account", "workspaces", "dashboard"}, false},
      {"create-account", "getting-started", u"Criando sua conta", {u"conta", u"cadastro", u"login"},
       {"onboarding", "account-settings"}, false},
      {"onboarding", "getting-started", u"Completando o onboarding",
       {u"onboarding", u"configuração inicial", u"workspace"}, {"workspaces", "workspace-settings", "invite-team"}, false},
      {"workspaces", "getting-started", u"Workspaces e funções de usuário",
       {u"workspace", u"funções", u"permissões", u"equipe"}, {"invite-team", "roles-permissions", "workspace-settings"},
       false},
      {"dashboard", "getting-started", u"Explorando o Dashboard", {u"dashboard", u"início", u"visão geral"},
       {"transactions", "workflows-intro", "calendar-basics"}, false},
      {"entity-templates", "records", u"O que são templates de entidade", {u"templates", u"entidades", u"formulários"},
       {"creating-templates", "field-types", "managing-records", "template-explorer"}, false},
      {"creating-templates", "records", u"Criando e configurando templates", {u"templates", u"campos", u"configuração"},
       {"field-types", "entity-templates"}, false},
      {"field-types", "records", u"Tipos de campos disponíveis", {u"campos", u"tipos", u"formulários"},
       {"creating-templates"}, false},
      {"template-explorer", "records", u"Explorador de Templates (adicionar modelos)",
       {u"templates", u"modelos", u"explorador", u"aditivo", u"exemplo"},
       {"entity-templates", "creating-templates", "client-panel"}, true},
      {"managing-records", "records", u"Gerenciando registros", {u"registros", u"CRUD", u"busca", u"filtros"},
       {"entity-templates", "tags", "documents-intro", "client-panel"}, false},
      {"tags", "records", u"Sistema de tags e categorização", {u"tags", u"categorização", u"organização"},
       {"managing-records"}, false},
      {"client-panel", "records", u"Painel do cliente (visão 360º)",
       {u"cliente", u"painel", u"financeiro", u"atendimentos", u"mensagens", u"360"},
       {"managing-records", "message-templates", "workflow-kanban"}, true},
      {"message-templates", "records", u"Modelos de mensagem (WhatsApp e e-mail)",
       {u"mensagem", u"whatsapp", u"e-mail", u"template", u"variáveis"}, {"client-panel", "managing-records"}, true},
      {"documents-intro", "documents", u"Visão geral de documentos", {u"documentos", u"PDF", u"visão geral"},
       {"creating-documents", "generating-pdfs", "document-studio"}, false},
      {"creating-documents", "documents", u"Criando e gerenciando documentos",
       {u"documentos", u"criação", u"gerenciamento"}, {"generating-pdfs", "documents-intro"}, false},
      {"generating-pdfs", "documents", u"Gerando e compartilhando PDFs", {u"PDF", u"impressão", u"compartilhar"},
       {"document-studio", "company-profiles", "creating-documents"}, false},
      {"document-studio", "documents", u"Document Studio — personalizando o layout",
       {u"Document Studio", u"layout", u"personalização", u"PDF"}, {"generating-pdfs", "company-profiles"}, false},
      {"company-profiles", "documents", u"Perfis de empresa e cabeçalho do PDF",
       {u"empresa", u"logo", u"cabeçalho", u"PDF", u"CNPJ"}, {"generating-pdfs", "document-studio"}, false},
      {"inventory-basics", "inventory", u"Controle de estoque — conceitos básicos",
       {u"estoque", u"catálogo", u"inventário"}, {"kits", "workspace-fees", "stock-alerts"}, false},
      {"kits", "inventory", u"Kits e composições (Bill of Materials)", {u"kit", u"composição", u"custo", u"BOM"},
       {"inventory-basics", "workspace-fees"}, false},
      {"workspace-fees", "inventory", u"Taxas do workspace", {u"taxas", u"tarifas", u"preço", u"margem"},
       {"inventory-basics", "workspace-settings"}, false},
      {"stock-alerts", "inventory", u"Alertas de estoque baixo",
       {u"alerta", u"estoque baixo", u"notificação", u"reposição"}, {"inventory-basics"}, false},
      {"financial-accounts", "financial", u"Contas financeiras", {u"contas", u"saldo", u"financeiro"},
       {"transactions", "installments", "financial-reports"}, false},
      {"transactions", "financial", u"Transações financeiras",
       {u"transações", u"pagamentos", u"receitas", u"despesas"},
       {"financial-accounts", "installments", "financial-reports"}, false},
      {"installments", "financial", u"Parcelamentos e recorrências",
       {u"parcelamento", u"recorrência", u"parcelas", u"mensalidade"}, {"transactions"}, false},
      {"financial-reports", "financial", u"Relatórios financeiros", {u"relatórios", u"resumo", u"anual", u"gráficos"},
       {"transactions", "financial-accounts"}, false},
      {"workflows-intro", "workflows", u"O que são fluxos de trabalho", {u"fluxos", u"automação", u"workflow"},
       {"creating-workflows", "running-workflows"}, false},
      {"creating-workflows", "workflows", u"Criando fluxos de trabalho", {u"fluxos", u"configuração", u"passos"},
       {"workflows-intro", "running-workflows"}, false},
      {"running-workflows", "workflows", u"Executando e acompanhando fluxos", {u"execução", u"fluxos", u"atendimento"},
       {"workflows-intro", "creating-workflows", "workflow-kanban"}, false},
      {"workflow-kanban", "workflows", u"Kanban de atendimentos",
       {u"kanban", u"quadro", u"atendimentos", u"status", u"etapas"},
       {"running-workflows", "workflows-intro", "client-panel", "tags"}, true},
      {"calendar-basics", "calendar", u"Calendário — visão geral e eventos", {u"calendário", u"eventos", u"agenda"},
       {"entity-calendar"}, false},
      {"entity-calendar", "calendar", u"Fontes de entidade no calendário",
       {u"calendário", u"entidades", u"datas", u"automático"}, {"calendar-basics", "entity-templates"}, false},
      {"invite-team", "team", u"Convidando membros para o workspace", {u"equipe", u"convite", u"código", u"membros"},
       {"roles-permissions", "workspace-settings"}, false},
      {"roles-permissions", "team", u"Funções e permissões", {u"permissões", u"funções", u"roles", u"acesso"},
       {"invite-team", "workspace-settings"}, false},
      {"workspace-settings", "team", u"Configurações do workspace", {u"configurações", u"workspace", u"nome", u"logo"},
       {"workspace-fees", "invite-team", "company-profiles"}, false},
      {"account-settings", "account", u"Configurações da sua conta", {u"conta", u"perfil", u"configurações", u"tema"},
       {"pin-lock", "create-account"}, false},
      {"pin-lock", "account", u"Bloqueio de tela com PIN", {u"PIN", u"segurança", u"bloqueio", u"proteção"},
       {"account-settings"}, false},
      {"login-issues", "troubleshooting", u"Problemas de login e acesso", {u"login", u"erro", u"senha", u"acesso"},
       {"create-account", "sync-issues"}, false},
      {"sync-issues", "troubleshooting", u"Problemas de sincronização e dados",
       {u"sincronização", u"dados", u"offline", u"loading"}, {"login-issues", "pdf-issues"}, false},
      {"pdf-issues", "troubleshooting", u"Problemas com PDF e impressão", {u"PDF", u"problema", u"logo", u"impressão"},
       {"generating-pdfs", "company-profiles", "document-studio"}, false},
      {"faq", "faq", u"Perguntas Frequentes (FAQ)", {u"FAQ", u"perguntas", u"dúvidas"},
       {"intro", "workspaces", "entity-templates"}, false},
  };
  QList<WikiArticle> out;
  for (const ArticleRow& r : rows) {
    WikiArticle a;
    a.id = QString::fromLatin1(r.id);
    a.categoryId = QString::fromLatin1(r.category);
    a.title = QString::fromUtf16(r.title);
    for (const char16_t* k : r.keywords) a.keywords << QString::fromUtf16(k);
    for (const char* id : r.related) a.relatedIds << QString::fromLatin1(id);
    a.isNew = r.isNew;
    // The texts are compiled in; a missing one is a build fault the content test catches.
    QFile file(u":/help/articles/%1.txt"_s.arg(a.id));
    // If the file does not open, the article stays in the catalogue with empty content. The
    // backend's lines are chosen first, so a marker or dropped section at the top leaves no blank
    // lines after the trim. NFC composes accents: "e" followed by a combining acute becomes the
    // single "é".
    if (file.open(QIODevice::ReadOnly))
      a.content = WikiService::forBackend(QString::fromUtf8(file.readAll()), backend)
                      .normalized(QString::NormalizationForm_C)
                      .trimmed();
    out << a;
  }
  return out;
}

// The catalogue with every searched text normalised once, so a search per keystroke only
// normalises its query.
struct Catalogue {
  // Members are initialised in declaration order before the constructor body runs, so the body can
  // already index both lists.
  QList<WikiCategory> categories = buildCategories();
  // The backend is chosen at start and changes only with a restart.
  QList<WikiArticle> articles = buildArticles(settings::backendIsOnThisComputer() ? WikiService::Backend::ThisComputer
                                                                                  : WikiService::Backend::Server);
  // Positions in the two lists, not copies of their entries. They hold because the lists do not
  // change after construction.
  QHash<QString, qsizetype> articleIndex, categoryIndex;
  // The searchable form of one article. Title and keywords shown to a reader come from the article
  // itself, not from here.
  struct Normalised {
    QString title;
    QStringList keywords;
    QString content;
  };
  // Runs parallel to articles, as does plain: entry i of each belongs to articles[i], so all three
  // must be filled in the same order.
  QList<Normalised> normalised;
  // What a reader reads of each article: searched and cut into excerpts, never its markup.
  QStringList plain;

  Catalogue() {
    for (qsizetype i = 0; i < articles.size(); ++i) {
      // With a duplicate id the later row would replace the earlier one in the index, while both
      // would still be searched.
      articleIndex.insert(articles[i].id, i);
      // Must come before the next statement, which normalises plain.last() as this article's
      // content.
      plain << wiki::plainText(articles[i].content);
      Normalised n{normalizeForSearch(articles[i].title), {}, normalizeForSearch(plain.last())};
      for (const QString& k : articles[i].keywords) n.keywords << normalizeForSearch(k);
      normalised << n;
    }
    for (qsizetype i = 0; i < categories.size(); ++i) categoryIndex.insert(categories[i].id, i);
  }
};

// The local static is built on the first call, exactly once even if threads race to it, and lives
// until the program ends. Callers can therefore hold references into it, and being const it can be
// read without locking.
const Catalogue& catalogue() {
  static const Catalogue c;
  return c;
}

}  // namespace

// The category's own ids come first, then those of each subcategory in order. An id listed in both
// places appears twice.
QStringList WikiCategory::allArticleIds() const {
  QStringList all = articleIds;
  for (const WikiSubcategory& s : subcategories) all << s.articleIds;
  return all;
}

// Touching the catalogue here moves the cost of reading and normalising all the articles to
// construction instead of the first search. Later services find it already built.
WikiService::WikiService(QString settingsFile) : m_settingsFile(std::move(settingsFile)) { (void)catalogue(); }

// Works as a small state machine: a marker line switches the current part and is dropped, and
// other lines are kept when common or meant for `backend`. Take the lines a, {{local}}, b,
// {{servidor}}, c, {{fim}}, d: ThisComputer keeps a, b, d and Server keeps a, c, d. Sections do
// not nest, and one left open runs to the end of the text.
QString WikiService::forBackend(const QString& markup, Backend backend) {
  enum class Part { Common, ThisComputer, Server } part = Part::Common;
  QStringList kept;
  for (const QString& line : markup.split(QLatin1Char('\n'))) {
    // Trimmed only for the comparison, so an indented marker counts while kept lines retain their
    // indentation. A marker inside a longer line is ordinary text.
    const QString marker = line.trimmed();
    if (marker == QLatin1String("{{local}}")) part = Part::ThisComputer;
    else if (marker == QLatin1String("{{servidor}}")) part = Part::Server;
    else if (marker == QLatin1String("{{fim}}")) part = Part::Common;
    else if (part == Part::Common || (part == Part::ThisComputer) == (backend == Backend::ThisComputer)) kept << line;
  }
  return kept.join(QLatin1Char('\n'));
}

// Bypasses the shared catalogue and reads the resources again, so the result does not affect what
// search or getArticle return.
QList<WikiArticle> WikiService::articlesFor(Backend backend) { return buildArticles(backend); }

const QList<WikiCategory>& WikiService::categories() { return catalogue().categories; }
const QList<WikiArticle>& WikiService::articles() { return catalogue().articles; }

// Returns a copy, which is cheap because Qt's strings and lists are implicitly shared. An unknown
// id is an ordinary outcome and gives nullopt.
std::optional<WikiArticle> WikiService::getArticle(const QString& id) const {
  const auto it = catalogue().articleIndex.constFind(id);
  if (it == catalogue().articleIndex.constEnd()) return std::nullopt;
  // The hash value is a position in the list, hence the second lookup.
  return catalogue().articles[*it];
}

std::optional<WikiCategory> WikiService::getCategory(const QString& id) const {
  const auto it = catalogue().categoryIndex.constFind(id);
  if (it == catalogue().categoryIndex.constEnd()) return std::nullopt;
  return catalogue().categories[*it];
}

// An unknown category and a category without articles both give an empty list.
QList<WikiArticle> WikiService::articlesForCategory(const QString& categoryId) const {
  const auto category = getCategory(categoryId);
  return category ? lookUp(category->allArticleIds()) : QList<WikiArticle>();
}

// Keeps the order of the ids and skips those without an article. Stored ids may outlive their
// article, so the result can be shorter than the input: three ids with one unknown give two
// articles.
QList<WikiArticle> WikiService::lookUp(const QStringList& ids) const {
  QList<WikiArticle> out;
  for (const QString& id : ids)
    if (auto a = getArticle(id)) out << *a;
  return out;
}

// Keeps up to 60 characters before the match and 80 after it. With pos 100, length 5 and a text of
// 300, start is 40 and end is 185, so 145 characters are cut out and both sides get an ellipsis.
// With pos 10, start is held at 0 and nothing is put in front.
QString WikiService::excerpt(const QString& content, qsizetype pos, qsizetype length) {
  const qsizetype start = std::max<qsizetype>(0, pos - 60);
  const qsizetype end = std::min<qsizetype>(content.size(), pos + length + 80);
  // Trimmed before the ellipses are added, so they sit directly against the text.
  QString text = content.mid(start, end - start).trimmed();
  if (start > 0) text.prepend(u'…');
  if (end < content.size()) text.append(u'…');
  return text;
}

QList<WikiSearchResult> WikiService::search(const QString& query) const {
  // An empty string is contained in every string, so a blank query would otherwise match the whole
  // catalogue.
  if (query.trimmed().isEmpty()) return {};
  // Must use the same normalisation as the catalogue's texts, or the substring tests below would
  // compare unlike forms. The query is matched as one piece, not word by word.
  const QString q = normalizeForSearch(query);
  const Catalogue& c = catalogue();
  QList<WikiSearchResult> results;
  for (qsizetype i = 0; i < c.articles.size(); ++i) {
    const auto& n = c.normalised[i];
    // A title match adds 10, each matching keyword 5 and the content 3 at most once. A hit in the
    // title, two keywords and the content scores 10 + 5 + 5 + 3 = 23, and two keywords alone weigh
    // as much as a title.
    int score = 0;
    QString snippet;
    if (n.title.contains(q)) {
      score += 10;
      // The title as written, not its normalised form, since this is what the reader sees.
      snippet = c.articles[i].title;
    }
    for (const QString& k : n.keywords)
      if (k.contains(q)) score += 5;
    if (const qsizetype p = n.content.indexOf(q); p >= 0) {
      score += 3;
      // A title match has already set the snippet and takes precedence over an excerpt.
      if (snippet.isEmpty()) snippet = excerpt(c.plain[i], p, q.size());
    }
    // An article found through its keywords alone is returned with an empty snippet.
    if (score > 0) results << WikiSearchResult{c.articles[i], snippet, score};
  }
  // Stable whatever the number of matches: equal scores keep the catalogue order.
  std::stable_sort(results.begin(), results.end(),
                   [](const WikiSearchResult& a, const WikiSearchResult& b) { return a.score > b.score; });
  // Cut only after sorting; stopping the loop at the limit would keep the first matches in
  // catalogue order instead of the best ones.
  if (results.size() > kSearchLimit) results.resize(kSearchLimit);
  return results;
}

// --- bookmarks and history --------------------------------------------------------------

namespace {

// The default QSettings takes its location from the application and organisation names, so those
// must be set before the first call. A QSettings cannot be copied, hence the pointer.
std::unique_ptr<QSettings> openStore(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// QSettings does not throw; it only records a status, which this turns into an exception. It is
// meaningful only after the store has been loaded or synced.
void throwOnStatus(const QSettings& s) {
  if (s.status() == QSettings::AccessError) throw std::runtime_error("preferences not accessible");
  if (s.status() == QSettings::FormatError) throw std::runtime_error("preferences unreadable");
}

}  // namespace

// A key never written gives an empty list, so a first run needs no special case.
QStringList WikiService::readList(const char* key) const {
  auto store = openStore(m_settingsFile);
  // Checked before the value is used: a store that failed to load would look like an empty list,
  // and the next update would write that back over the saved ids.
  throwOnStatus(*store);
  return store->value(QLatin1String(key)).toStringList();
}

// Replaces the whole list under the key, so callers must pass the complete list and not just a
// change. It is const because only the store changes, not the service.
void WikiService::writeList(const char* key, const QStringList& ids) const {
  auto store = openStore(m_settingsFile);
  store->setValue(QLatin1String(key), ids);
  // setValue only changes the values in memory. Syncing here forces the write, so that the status
  // checked next covers it.
  store->sync();
  throwOnStatus(*store);
}

// Each update reads, changes and writes its list without yielding in between, so two updates
// started together apply one after the other.
QCoro::Task<bool> WikiService::isFavorite(QString articleId) { co_return readList(kFavoritesKey).contains(articleId); }

// Oldest favourite first, since toggleFavorite appends. An exception from the store is kept in the
// task and reaches the caller when the task is awaited.
QCoro::Task<QStringList> WikiService::getFavoriteIds() { co_return readList(kFavoritesKey); }

// The id is taken by value so that the coroutine owns its own copy. It is not checked against the
// catalogue, so an unknown id is stored too and only drops out in getFavoriteArticles.
QCoro::Task<void> WikiService::toggleFavorite(QString articleId) {
  QStringList ids = readList(kFavoritesKey);
  // removeAll also clears repeated entries, so one toggle is enough to make the article no longer
  // a favourite.
  if (ids.contains(articleId)) ids.removeAll(articleId);
  else ids << articleId;
  writeList(kFavoritesKey, ids);
  co_return;
}

// May return fewer entries than getFavoriteIds, because ids without an article are skipped.
QCoro::Task<QList<WikiArticle>> WikiService::getFavoriteArticles() { co_return lookUp(readList(kFavoritesKey)); }

// Moves the article to the front: with a, b, c stored, viewing c gives c, a, b.
QCoro::Task<void> WikiService::recordView(QString articleId) {
  QStringList ids = readList(kHistoryKey);
  // Removing the id first keeps each article in the history once, so rereading one does not push
  // others out.
  ids.removeAll(articleId);
  ids.prepend(articleId);
  // The newest entry is at the front, so shrinking the list drops the oldest: a sixteenth article
  // pushes out the one viewed longest ago.
  if (ids.size() > kHistoryLimit) ids.resize(kHistoryLimit);
  writeList(kHistoryKey, ids);
  co_return;
}

// Most recently viewed first, at most kHistoryLimit ids as recordView leaves them.
QCoro::Task<QStringList> WikiService::getHistoryIds() { co_return readList(kHistoryKey); }

// Keeps the newest-first order of the stored ids, since lookUp does not reorder.
QCoro::Task<QList<WikiArticle>> WikiService::getRecentArticles() { co_return lookUp(readList(kHistoryKey)); }

}  // namespace brivanta::wiki
