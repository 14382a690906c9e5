// The texts themselves. Rules the programs rely on:
// - 1002 is also the main window's title, which other programs look for: it
//   stays "Lorvane" in every language.
// - 1003 is a format with exactly one %s (the version).
// - 1043 ends the users box; it holds '<', which no user name may, so it can
//   never be taken for a user.
// - 1052 to 1055 name the default categories; the cable sync program writes
//   the same slots as "Unfiled", "Business", "Personal" and "All", and the
//   desktop finds categories by name, so these stay the same in every
//   language (and within the 17 bytes of a slot name).
// - 1056 and 1057 must differ: the note editor tells its mode by its caption.
// - 1044 is followed directly by a folder, 1047 and 1048 surround a module name.
// - 1100 and up are messages this suite adds, numbered in the order they
//   were added: 1100 to 1109 for the user dialogs; 1110 the desktop's
//   refusal while a sync runs; 1111 to 1113 are held for the backup's two
//   refusals and the refused record deletion; a new text takes the next free
//   number from 1114. What a
//   program puts into them is marked %1, %2 (never %s), so that each
//   language may place it in its own word order.
#include "lang/texts.h"

#include <algorithm>
#include <iterator>

namespace {

const LanguageText kTexts[] = {
    {1001, "About Lorvane", "关于 Lorvane"},
    {1002, "Lorvane", "Lorvane"},
    {1003, "Version %s", "版本 %s"},
    {1004, "Copyright (C) Zelkor. All rights reserved.", "版权所有 (C) Zelkor，保留一切权利。"},
    {1005, "https://www.zelkor.example/", "https://www.zelkor.example/"},
    {1006, "OK", "确定"},
    {1007, "Choose a user:", "请选择使用者："},
    {1008, "Users", "使用者"},
    {1009, "New", "新增"},
    {1010, "Invalid user name: a name may not begin with \".\"", "使用者名称无效：名称不能以“.”开头"},
    {1011, "Delete", "删除"},
    {1012, "This name is already in the user list, or a folder of that name already exists. Please enter another name.",
     "该名称已在使用者列表中，或已有同名的文件夹。请输入其他名称。"},
    {1013, "Name Already in Use", "名称已被使用"},
    {1014, "Delete the selected user and all of that user's data?", "确定要删除所选使用者及其全部资料吗？"},
    {1015, "Delete User", "删除使用者"},
    {1016, "New User", "新增使用者"},
    {1018, "User name:", "使用者名称："},
    {1019, "Cancel", "取消"},
    {1020, "A user name may not contain any of these characters: / \\ * ? \" < > | :",
     "使用者名称不能包含下列字符：/ \\ * ? \" < > | :"},
    {1021, "About", "关于"},
    {1022, "Zelkor Home Page", "Zelkor 网站首页"},
    {1023, "Help", "帮助"},
    {1024, "Tools", "工具"},
    {1025, "To-do", "待办事项"},
    {1026, "Schedule", "行程安排"},
    {1027, "Note", "记事"},
    {1028, "Expenses", "开销"},
    {1029, "E-mail", "电子邮件"},
    {1030, "Address", "通讯录"},
    {1031, "View", "查看"},
    {1032, "Edit", "编辑"},
    {1033, "Exit", "退出"},
    {1034, "Backup To...", "备份至..."},
    {1035, "Restore From...", "从备份恢复..."},
    {1036, "File", "文件"},
    {1037, "Error", "错误"},
    {1038, "The date of this computer is 1 January 2037 or later, which this program cannot handle. Please correct the date and start again.",
     "本计算机的日期已是 2037 年 1 月 1 日或之后，本程序无法处理。请更正日期后再启动。"},
    {1039, "Backup and Restore", "备份与恢复"},
    {1040, "Not a Backup Folder", "不是备份文件夹"},
    {1041, "The chosen folder is not a backup folder. Please choose a folder named after the user with the extension \".bak\".",
     "所选文件夹不是备份文件夹。请选择以使用者名称加扩展名“.bak”命名的文件夹。"},
    {1042, "The data have been restored. At the next sync they will replace the data on the handheld.",
     "资料已恢复。下次同步时，这些资料将取代手持设备上的资料。"},
    {1043, "<Edit users...>", "<编辑使用者...>"},
    {1044, "The backup is complete. Backup folder: ", "备份完成。备份文件夹："},
    {1045, "Choose the folder to back up to", "请选择存放备份的文件夹"},
    {1046, "Choose the backup folder to restore from", "请选择要恢复的备份文件夹"},
    {1047, "Could not restore", "无法从此备份恢复"},
    {1048, "from this backup", "的资料"},
    {1049, "Users...", "使用者管理..."},
    {1050, "Category", "类别"},
    {1051, "Content", "内容"},
    {1052, "Unfiled", "Unfiled"},
    {1053, "Business", "Business"},
    {1054, "Personal", "Personal"},
    {1055, "All", "All"},
    {1056, "New Note", "新增记事"},
    {1057, "Edit Note", "编辑记事"},
    {1058, "No note is selected. Please select a note first.", "未选择记事，请先选择一条记事。"},
    {1059, "Cannot Edit", "无法编辑"},
    {1060, "Cannot Delete", "无法删除"},
    {1061, "Delete Note", "删除记事"},
    {1062, "Delete the selected note?", "确定要删除所选记事吗？"},
    {1063, "Not Saved", "未保存"},
    {1064, "The record could not be saved: the text may be too long, or the data file may be damaged or in use.",
     "无法保存资料：文字可能过长，或资料文件已损坏或正在使用中。"},
    {1065, "From", "寄件人"},
    {1066, "To", "收件人"},
    {1067, "Cc", "副本"},
    {1068, "Subject", "主题"},
    {1069, "Time", "时间"},
    {1070, "Message", "正文"},
    {1071, "Inbox", "收件箱"},
    {1072, "Outbox", "寄件箱"},
    {1073, "Sent", "已发送"},
    {1074, "Drafts", "草稿"},
    {1075, "Deleted", "已删除"},
    {1076, "Status", "状态"},
    {1077, "Priority", "优先级"},
    {1078, "Due Date", "到期日"},
    {1079, "New To-do", "新增待办事项"},
    {1080, "Edit To-do", "编辑待办事项"},
    {1081, "No to-do is selected. Please select a to-do first.", "未选择待办事项，请先选择一项待办事项。"},
    {1082, "Cannot Edit", "无法编辑"},
    {1083, "Cannot Delete", "无法删除"},
    {1084, "Delete To-do", "删除待办事项"},
    {1085, "Delete the selected to-do?", "确定要删除所选待办事项吗？"},
    {1086, "Not Started", "未开始"},
    {1087, "In Progress", "进行中"},
    {1088, "Completed", "已完成"},
    {1089, "Waiting", "等待他人"},
    {1090, "Deferred", "已延期"},
    {1091, "Status", "状态"},
    {1092, "Priority", "优先级"},
    {1093, "Due Date", "到期日"},
    {1094, "Note", "备注"},
    {1095, "General", "一般"},
    {1096, "No due date", "无到期日"},
    {1097, "Due on", "到期日为"},
    {1098, "To-do Not Saved", "待办事项未保存"},
    {1099, "The to-do could not be saved: the text may be too long, or the data file may be damaged or in use.",
     "无法保存待办事项：文字可能过长，或资料文件已损坏或正在使用中。"},

    // The suite's own messages, numbered in the order they were added.
    {1100, "No folder could be made for the user \"%1\", so the user was not added.",
     "无法为使用者“%1”建立文件夹，因此未新增该使用者。"},
    {1101, "The user list names \"%1\" as the folder of the user \"%2\", which is not a valid folder name.",
     "使用者列表中记录的使用者“%2”的文件夹“%1”不是有效的文件夹名称。"},
    {1102, "The user cannot be opened.", "无法打开该使用者。"},
    {1103, "The user was removed from the list; no folder was deleted.", "该使用者已从列表中移除，但没有删除任何文件夹。"},
    {1104, "The user name holds a character that cannot be stored in the user list. Please use other characters.",
     "使用者名称中含有无法存入使用者列表的字符，请改用其他字符。"},
    {1105, "The user list holds a user without a name, with the folder \"%1\"; such an entry cannot be used.",
     "使用者列表中有一个没有名称的使用者，其文件夹为“%1”；此项无法使用。"},
    {1110, "A sync with the handheld is in progress. Please wait until it has finished, then try again.",
     "正在与掌上设备同步资料。请等同步结束后再试。"},
    {1111, "The backup cannot be written to \"%1\": that folder is the data folder of a user, or lies inside one. Please choose another folder.",
     "无法将备份写入“%1”：该文件夹是使用者的资料文件夹，或位于其中。请选择其他文件夹。"},
    {1112, "The backup to \"%1\" could not be completed: a file or folder could not be copied. The disk may be full, or the name may be taken by a file.",
     "无法完成备份至“%1”：有文件或文件夹无法复制。磁盘可能已满，或该名称已被文件占用。"},
    {1113, "The record could not be deleted: its deletion could not be written to the change log.",
     "无法删除该记录：无法将删除写入变更记录。"},
};

} // namespace

std::span<const LanguageText> LanguageTexts()
{
    return kTexts;
}

const LanguageText *FindLanguageText(int id)
{
    auto found = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                                  [](const LanguageText &text, int key) { return text.id < key; });
    return found != std::end(kTexts) && found->id == id ? found : nullptr;
}
