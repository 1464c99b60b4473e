/* The yardstick for a scripted run: the smallest C program a user would write to do the same
 * job. It asks the same five questions on standard output, reads the replies from standard
 * input, and writes the same KELVN.CFG and KELVN.BAT. With --scan it first reads the directory
 * once for each file, looking for the name in any case, as a program must that keeps DOS's
 * names on a host whose names have case. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

static int scan_each = 0;

static FILE* open_file(const char* name) {
  char found[256];
  snprintf(found, sizeof found, "%s", name);
  if (scan_each) {
    DIR* dir = opendir(".");
    struct dirent* e;
    while (dir && (e = readdir(dir)) != NULL)
      if (strcasecmp(e->d_name, name) == 0) snprintf(found, sizeof found, "%s", e->d_name);
    if (dir) closedir(dir);
  }
  return fopen(found, "wb");
}

static void ask(const char* prompt, char* reply, int size) {
  fputs(prompt, stdout);
  if (!fgets(reply, size, stdin)) reply[0] = 0;
  reply[strcspn(reply, "\r\n")] = 0;
  printf("%s\r\n", reply);
}

int main(int argc, char** argv) {
  scan_each = argc > 1 && strcmp(argv[1], "--scan") == 0;
  char bbs[256], sysop[256], dir[256], choice[256], path[256];
  fputs("Kelvane Easy Configuration v1.00\r\n\r\n- KELVN.CFG Options -\r\n\r\n", stdout);
  ask("Enter the BBS name     : ", bbs, sizeof bbs);
  ask("Enter the SysOp's name : ", sysop, sizeof sysop);
  FILE* cfg = open_file("KELVN.CFG");
  if (!cfg) return 1;
  fprintf(cfg, "%s\r\n%s\r\n", bbs, sysop);
  fclose(cfg);
  fputs("\r\n- Batch File Options -\r\n\r\n", stdout);
  ask("Directory of the Kelvane program : ", dir, sizeof dir);
  fputs("\r\nUse [1] DOOR.SYS  ... or ... [2] DORINFO1.DEF\r\n", stdout);
  ask("Your choice: ", choice, sizeof choice);
  const char* drop = choice[0] == '2' ? "DORINFO1.DEF" : "DOOR.SYS";
  printf("Enter the complete path of %s : ", drop);
  if (!fgets(path, sizeof path, stdin)) path[0] = 0;
  path[strcspn(path, "\r\n")] = 0;
  printf("%s\r\n", path);
  FILE* bat = open_file("KELVN.BAT");
  if (!bat) return 1;
  fprintf(bat, "@ECHO OFF\r\nCD %s\r\nCOPY %s%s %s\r\nKELVN.EXE %s\r\nEXIT\r\n", dir, path, drop,
          dir, drop);
  fclose(bat);
  fputs("KELVN.BAT written to current directory.\r\n", stdout);
  return 0;
}
