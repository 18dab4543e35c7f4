// Title screen: start, continue from the quick save, exit. Each button shows its hover, press
// and lock looks; "continue" stays locked while there is no quick save.
@@title
// Saving, auto and skip make no sense on the title: lock them (bits 1, 6 and 7).
\scp,sys\lk,194\p,0
\scp,mw\cc\d,1
\scp,frame\d,1
\scp,chr\d,1
\scp,spark\d,1
\scp,film\d,1
\scp,bg\l,"bg\title.png"\p,0,0,0\e,1
\scp,b_start\l,"sys\button.b"\ts,8,8,192,40\p,300,330,900\ui,1\t,{[s,18,18][p,24,7]はじめる  Start}\e,1
\scp,b_cont\l,"sys\button.b"\ts,8,8,192,40\p,300,390,900\ui,2\t,{[s,18,18][p,24,7]つづき  Continue}\e,1
\scp,b_exit\l,"sys\button.b"\ts,8,8,192,40\p,300,450,900\ui,3\t,{[s,18,18][p,24,7]おわる  Exit}\e,1
\scp,dat\g,"QuickSaveData0.svd"
\scp,b_cont\lk,1
\if,ResultInt[0]==1\then\scp,b_cont\lk,0\fi
\scp,snd[0]\l,"bgm\title.ogg"\v,0,0\p,1\v,200,1500
\scp,eff\fdi,2,800,$FFFFFFFF,0
\wait,800

@@!title_wait
\scp,b_start,b_cont,b_exit
\btn
\if,ResultBtnInt[0]==1\then\jmp,@@title_start,self\fi
\if,ResultBtnInt[0]==2\then\scp,sys\ql\jmp,@@!title_wait,self\fi
// Leaving asks first (the engine's exit confirmation); "no" comes back here.
\if,ResultBtnInt[0]==3\then\scp,sys\ee\jmp,@@!title_wait,self\fi
\jmp,@@!title_wait,self

@@title_start
\scp,dsnd[0]\l,"se\select.ogg"\p,0
\scp,snd[0]\v,0,1000
\scp,eff\fdo,2,1000,$FF000000,0
\wait,1000
\scp,b_start\d,1
\scp,b_cont\d,1
\scp,b_exit\d,1
\scp,snd[0]\s,0
\go,@@scene1,"script\story.s"
